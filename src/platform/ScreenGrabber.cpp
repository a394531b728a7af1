#include "platform/ScreenGrabber.h"

#include "platform/BackgroundWork.h"
#include "platform/Bitmap.h"
#include "platform/X11Connection.h"

#include <algorithm>
#include <latch>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <vector>
#include <xcb/shm.h>

namespace pixoranda {

namespace {

constexpr std::uint32_t allPlanes = ~0u;
constexpr std::uint32_t opaque = 0xff000000u;

// X pixels of a 24-bit true-colour screen are 0x00RRGGBB words in memory, which is ARGB32 once the
// unused top byte is made opaque.
void copyOpaque(const std::uint8_t* source, int width, int rows, std::uint8_t* target, qsizetype targetStride)
{
    const auto* from = reinterpret_cast<const std::uint32_t*>(source);
    for (int row = 0; row < rows; ++row) {
        auto* to = reinterpret_cast<std::uint32_t*>(target + targetStride * row);
        for (int x = 0; x < width; ++x)
            to[x] = from[x] | opaque;
        from += width;
    }
}

// Rows per request of a shared-memory grab. The server fills one strip while we copy the one
// before, so the copy hides behind the server's work instead of following it.
// A small grab is one request copied here: handing strips to the pool costs more than it hides.
int stripRows(const QRect& area)
{
    constexpr int strips = 16;
    constexpr qint64 smallGrab = 1 << 20; // pixels
    if (qint64(area.width()) * area.height() <= smallGrab)
        return area.height();
    return std::max(16, (area.height() + strips - 1) / strips);
}

}

ScreenGrabber::ScreenGrabber(xcb_connection_t* connection, std::uint32_t root, Method preferred)
    : m_connection(connection)
    , m_root(root)
{
    if (preferred != Method::sharedMemory || !connection)
        return;
    const XcbReply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
    if (version)
        m_method = Method::sharedMemory;
}

ScreenGrabber::~ScreenGrabber()
{
    detachSegment();
}

ScreenGrabber* ScreenGrabber::shared()
{
    static ScreenGrabber* grabber = [] () -> ScreenGrabber* {
        xcb_connection_t* connection = X11Connection::connection();
        if (!connection)
            return nullptr;
        // Lives until the process ends: the segment is detached by the server when the
        // connection closes, and the memory was marked for removal as soon as it was attached.
        return new ScreenGrabber(connection, X11Connection::rootWindow());
    }();
    return grabber;
}

QRect ScreenGrabber::rootBounds() const
{
    if (!m_connection)
        return {};
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_root), nullptr));
    if (!geometry)
        return {};
    return QRect(0, 0, geometry->width, geometry->height);
}

bool ScreenGrabber::supportsFormat() const
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (; screens.rem > 0; xcb_screen_next(&screens)) {
        if (screens.data->root != m_root)
            continue;
        if (screens.data->root_depth != 24 && screens.data->root_depth != 32)
            return false;
        for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats))
            if (formats.data->depth == screens.data->root_depth)
                return formats.data->bits_per_pixel == 32;
    }
    return false;
}

QRect ScreenGrabber::grabbableArea(const QRect& pixels) const
{
    if (!m_connection || xcb_connection_has_error(m_connection) || !supportsFormat())
        return {};
    return pixels.intersected(rootBounds());
}

QImage ScreenGrabber::grab(const QRect& pixels, const std::function<bool()>& wanted)
{
    const QRect area = grabbableArea(pixels);
    if (area.isEmpty())
        return {};
    std::lock_guard lock(m_mutex);
    if (wanted && !wanted())
        return {};
    if (turnGateForTests)
        turnGateForTests();
    if (m_method == Method::sharedMemory) {
        QImage image = grabShared(area);
        if (!image.isNull())
            return image;
    }
    return grabPlain(area);
}

void ScreenGrabber::prepare(const QRect& pixels)
{
    const QRect area = grabbableArea(pixels);
    if (area.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    if (m_method != Method::sharedMemory || m_segment || !attachSegmentFor(area))
        return;
    const XcbReply<xcb_shm_get_image_reply_t> written(xcb_shm_get_image_reply(m_connection,
        xcb_shm_get_image(m_connection, m_root, std::int16_t(area.x()), std::int16_t(area.y()), std::uint16_t(area.width()),
            std::uint16_t(area.height()), allPlanes, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
        nullptr));
}

bool ScreenGrabber::attachSegmentFor(const QRect& area)
{
    if (attachSegment(std::size_t(area.width()) * 4 * std::size_t(area.height())))
        return true;
    m_method = Method::getImage;
    return false;
}

bool ScreenGrabber::attachSegment(std::size_t bytes)
{
    if (m_segment && bytes <= m_capacity)
        return true;
    detachSegment();
    m_shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_shmId < 0)
        return false;
    void* memory = shmat(m_shmId, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(m_shmId, IPC_RMID, nullptr);
        m_shmId = -1;
        return false;
    }
    m_memory = static_cast<std::uint8_t*>(memory);
    m_segment = xcb_generate_id(m_connection);
    const XcbReply<xcb_generic_error_t> error(
        xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, m_segment, std::uint32_t(m_shmId), 0)));
    // The server holds its own attachment now; marking the segment removed lets the kernel free it
    // when both sides are gone, even if this process dies.
    shmctl(m_shmId, IPC_RMID, nullptr);
    if (error) {
        m_segment = 0;
        detachSegment();
        return false;
    }
    m_capacity = bytes;
    return true;
}

void ScreenGrabber::releaseCopiedPages()
{
    const std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock || !m_memory)
        return;
    // A shared mapping: the pages stay in the segment, only this mapping's hold on them goes.
    madvise(m_memory, m_capacity, MADV_DONTNEED);
}

void ScreenGrabber::detachSegment()
{
    if (m_segment && m_connection && !xcb_connection_has_error(m_connection)) {
        xcb_shm_detach(m_connection, m_segment);
        xcb_flush(m_connection);
    }
    m_segment = 0;
    if (m_memory)
        shmdt(m_memory);
    m_memory = nullptr;
    m_shmId = -1;
    m_capacity = 0;
}

QImage ScreenGrabber::grabShared(const QRect& area)
{
    if (!attachSegmentFor(area))
        return {};
    const std::size_t rowBytes = std::size_t(area.width()) * 4;
    QImage image = bitmapToOverwrite(area.size());
    if (image.isNull())
        return {};

    const int rows = stripRows(area);
    std::vector<xcb_shm_get_image_cookie_t> cookies;
    for (int row = 0; row < area.height(); row += rows) {
        const int count = std::min(rows, area.height() - row);
        cookies.push_back(xcb_shm_get_image(m_connection, m_root, std::int16_t(area.x()), std::int16_t(area.y() + row),
            std::uint16_t(area.width()), std::uint16_t(count), allPlanes, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment,
            std::uint32_t(rowBytes * std::size_t(row))));
    }
    // Each strip is copied on the pool as soon as the server has written it, while the server
    // writes the next; the fresh image's pages are first touched there too, in parallel.
    std::uint8_t* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    bool complete = true;
    std::latch copied(std::ptrdiff_t(cookies.size()));
    for (std::size_t strip = 0; strip < cookies.size(); ++strip) {
        const XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(m_connection, cookies[strip], nullptr));
        complete = complete && reply;
        if (!complete) {
            copied.count_down(); // the remaining replies are still collected so none is left queued
            continue;
        }
        const int row = int(strip) * rows;
        const int count = std::min(rows, area.height() - row);
        const std::uint8_t* source = m_memory + rowBytes * std::size_t(row);
        std::uint8_t* target = bits + stride * row;
        if (cookies.size() == 1) {
            copyOpaque(source, area.width(), count, target, stride);
            copied.count_down();
            continue;
        }
        // Copies run on a pool of their own rather than on Qt's global one: a grab waits for its
        // copies, and capture bodies may all be waiting for the grabber's lock. Refused by the
        // quit, a copy is made here, since the grab under way waits for it.
        const auto copy = [source, target, stride, width = area.width(), count, &copied] {
            copyOpaque(source, width, count, target, stride);
            copied.count_down();
        };
        if (!BackgroundWork::current().start(BackgroundWork::Pool::grabCopies, copy))
            copy();
    }
    copied.wait();
    return complete ? image : QImage();
}

QImage ScreenGrabber::grabPlain(const QRect& area)
{
    const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(area.x()), std::int16_t(area.y()),
            std::uint16_t(area.width()), std::uint16_t(area.height()), allPlanes),
        nullptr));
    if (!reply)
        return {};
    const std::size_t expected = std::size_t(area.width()) * std::size_t(area.height()) * 4;
    if (std::size_t(xcb_get_image_data_length(reply.get())) < expected)
        return {};
    QImage image = bitmapToOverwrite(area.size());
    if (image.isNull())
        return {};
    copyOpaque(xcb_get_image_data(reply.get()), area.width(), area.height(), image.bits(), image.bytesPerLine());
    return image;
}

}
