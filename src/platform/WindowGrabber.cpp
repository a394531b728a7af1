/*
 * Reads a window's pixels through the X Composite extension: redirect the window, wait for its
 * repaint, name its pixmap, copy that into a QImage and undo the redirect. The other functions
 * answer questions about a window or the server with blocking round trips. Failures come back as a
 * null image, false or 0. The overloads without a connection argument use the application's own
 * connection.
 */
#include "platform/WindowGrabber.h"

#include "platform/X11Connection.h"

#include <cstdint>
#include <thread>
#include <xcb/composite.h>

namespace pixoranda::WindowGrabber {

namespace {

// Blocks until the server has dealt with the request. The cookie must come from a `_checked` call,
// since errors of unchecked requests go to the event queue instead.
bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
    return !error;
}

// Depth and storage size differ: a pixel of depth 24 often takes 32 bits. Returns 0 when the
// server lists no format for the depth, which the caller then refuses.
int bitsPerPixel(xcb_connection_t* connection, int depth)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats))
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel;
    return 0;
}

QImage readPixmap(xcb_connection_t* connection, xcb_pixmap_t pixmap)
{
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, pixmap), nullptr));
    if (!geometry || geometry->width == 0 || geometry->height == 0)
        return {};
    const int depth = geometry->depth;
    // The copy below takes each pixel as one 32-bit word, least significant byte first, so any
    // other layout is refused here.
    if ((depth != 24 && depth != 32) || bitsPerPixel(connection, depth) != 32
        || xcb_get_setup(connection)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return {};
    const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, geometry->width, geometry->height, ~0u),
        nullptr));
    const std::size_t bytes = std::size_t(geometry->width) * geometry->height * 4;
    // The loop reads width × height words without further checks, so a shorter reply must stop
    // here: 100 by 50 pixels need 20000 bytes.
    if (!reply || std::size_t(xcb_get_image_data_length(reply.get())) < bytes)
        return {};
    QImage image(geometry->width, geometry->height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const auto* from = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply.get()));
    // At depth 24 the top byte carries no alpha and is forced to full: 0x00336699 becomes
    // 0xff336699. At depth 32 the OR with 0 keeps the window's own alpha.
    const std::uint32_t opaque = depth == 32 ? 0 : 0xff000000u;
    for (int y = 0; y < image.height(); ++y) {
        auto* to = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            to[x] = from[x] | opaque;
        from += image.width();
    }
    return image;
}

}

std::uint32_t outerFrame(xcb_connection_t* connection, std::uint32_t window)
{
    if (!connection || xcb_connection_has_error(connection))
        return XCB_WINDOW_NONE;
    // Climbs until the parent is the root. For a client inside a frame, the first pass moves to
    // the frame and the second returns it. The limit of 16 steps ends the climb even if the tree
    // keeps changing between the queries.
    for (int depth = 0; depth < 16 && window != XCB_WINDOW_NONE; ++depth) {
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return window;
}

bool isAvailable(xcb_connection_t* connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_composite_id);
    if (!extension || !extension->present)
        return false;
    const XcbReply<xcb_composite_query_version_reply_t> version(
        xcb_composite_query_version_reply(connection, xcb_composite_query_version(connection, 0, 4), nullptr));
    // The minor number counts only under major version 0: 0.1 fails, 0.2 passes, and 1.0 passes by
    // its major number.
    return version && (version->major_version > 0 || version->minor_version >= 2);
}

QImage grab(xcb_connection_t* connection, std::uint32_t window, std::chrono::milliseconds repaintWait)
{
    if (!isAvailable(connection) || window == XCB_WINDOW_NONE)
        return {};
    // Automatic mode lets the server go on showing the window on screen while its contents are
    // kept in a pixmap off screen.
    if (!succeeded(connection,
            xcb_composite_redirect_window_checked(connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC)))
        return {};
    // Redirection exposes what was covered; its owner needs a moment to paint it into the pixmap.
    std::this_thread::sleep_for(repaintWait);
    QImage image;
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    // Naming fails if the window is no longer viewable, for instance when it was unmapped during
    // the wait. There is then no pixmap to free and the image stays null.
    if (succeeded(connection, xcb_composite_name_window_pixmap_checked(connection, window, pixmap))) {
        image = readPixmap(connection, pixmap);
        xcb_free_pixmap(connection, pixmap);
    }
    // Reached whether or not the read worked, so a successful redirect never outlasts the grab;
    // the flush sends this without waiting for another request.
    xcb_composite_unredirect_window(connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(connection);
    return image;
}

std::uint32_t outerFrame(std::uint32_t window)
{
    return outerFrame(X11Connection::connection(), window);
}

bool isOpaque(std::uint32_t window)
{
    xcb_connection_t* connection = X11Connection::connection();
    if (!connection || window == XCB_WINDOW_NONE)
        return false;
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    return geometry && geometry->depth != 32;
}

QImage grab(std::uint32_t window)
{
    return grab(X11Connection::connection(), window);
}

bool isAvailable() { return isAvailable(X11Connection::connection()); }

bool isViewable(std::uint32_t window)
{
    xcb_connection_t* connection = X11Connection::connection();
    if (!connection || xcb_connection_has_error(connection) || window == XCB_WINDOW_NONE)
        return false;
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

}
