#pragma once
#include <QImage>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

struct xcb_connection_t;

namespace pixoranda {

// Pixels of the X screen as shown: a rectangle of the root window, in X pixels, copied into an
// opaque ARGB32_Premultiplied image. MIT-SHM lets the server write straight into memory we share
// with it, which is several times faster than a `GetImage` reply on a large screen; the segment is
// attached once and reused, and grows only when a larger rectangle is asked for. Without MIT-SHM
// (a remote display, a server without the extension) it falls back to plain `GetImage`.
//
// One grab runs at a time (the segment is shared); grabs may come from any thread, since xcb
// serialises requests on its connection.
class ScreenGrabber final {
public:
    enum class Method { sharedMemory, getImage };

    // `preferred` is sharedMemory unless a caller wants to measure the plain path.
    // `root` is the root window (an xcb_window_t).
    ScreenGrabber(xcb_connection_t* connection, std::uint32_t root, Method preferred = Method::sharedMemory);
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    // The grabber on the application's own X connection; nullptr when X is not available.
    static ScreenGrabber* shared();

    // The pixels of `pixels` (clipped to the root window); a null image when nothing of it lies on
    // the screen, the server refuses, or the screen's pixel format is not 24-bit true colour.
    // `wanted`, when given, is asked once the grab's turn has come: a grab no longer wanted then
    // (the quit has begun) reads nothing and gives a null image.
    QImage grab(const QRect& pixels, const std::function<bool()>& wanted = {});

    // Called on the grabbing thread once a wanted grab's turn has come, before it asks the server:
    // a test holds a grab there, as a slow display would. Set before any grab.
    std::function<void()> turnGateForTests;

    // Makes the segment ready for grabs of up to `pixels`: attached, and written once by the
    // server, so that its pages are in place on the server's side when the first grab comes (a
    // fresh segment is faulted in page by page as the server writes it, several times the cost of
    // the grab itself). Nothing here reads the pages, so they join this process's resident memory
    // only once a grab copies them. Blocks until the server has written them; nothing is done when
    // a segment is attached already or shared memory is not used.
    void prepare(const QRect& pixels);

    // Lets go of this process's view of the segment's pages, which a grab's copy brought into its
    // resident memory (the whole screen's size); the server keeps them written, and the next grab
    // maps them again as it reads them. Does nothing while a grab runs: an idle tray application
    // calls it, and its next idle moment comes.
    void releaseCopiedPages();

    Method method() const { return m_method; }
    QRect rootBounds() const;

private:
    bool supportsFormat() const;
    // The part of `pixels` on the screen; empty when nothing can be grabbed.
    QRect grabbableArea(const QRect& pixels) const;
    bool attachSegment(std::size_t bytes);
    // A segment for `area`; without one, grabs fall back to the plain request from then on.
    bool attachSegmentFor(const QRect& area);
    void detachSegment();
    QImage grabShared(const QRect& pixels);
    QImage grabPlain(const QRect& pixels);

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    Method m_method = Method::getImage;
    std::mutex m_mutex;
    std::uint32_t m_segment = 0; // xcb_shm_seg_t; 0 while none is attached
    int m_shmId = -1;
    std::uint8_t* m_memory = nullptr;
    std::size_t m_capacity = 0;
};

}
