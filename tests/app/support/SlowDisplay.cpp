// A slow display for the quit tests, preloaded into the application: each strip of a
// shared-memory grab is held PIXORANDA_SLOW_STRIP_MS (60 by default) before its reply is read, and
// PIXORANDA_SLOW_DISPLAY_NOTES names a file that gets one line per event: "grab" as a grab asks
// for a strip, "disconnect" as a connection is closed, "disconnect mid-grab" when strips asked for
// are still unanswered then, and "grab after disconnect" for a strip asked for, or a reply waited
// for, on a connection already closed (which is then not touched).
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace {

std::mutex closedLock;
std::array<const xcb_connection_t*, 16> closed {};
std::size_t closedCount = 0;
std::atomic<int> unanswered = 0; // strips asked for whose reply has not been read

bool isClosed(const xcb_connection_t* connection)
{
    const std::lock_guard lock(closedLock);
    return std::find(closed.begin(), closed.begin() + closedCount, connection) != closed.begin() + closedCount;
}

void note(std::string_view line)
{
    const char* path = std::getenv("PIXORANDA_SLOW_DISPLAY_NOTES");
    if (!path)
        return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char text[64];
    const std::size_t length = std::min(line.size(), sizeof text - 1);
    std::copy_n(line.data(), length, text);
    text[length] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, text, length + 1);
    ::close(fd);
}

std::chrono::milliseconds stripHold()
{
    const char* value = std::getenv("PIXORANDA_SLOW_STRIP_MS");
    return std::chrono::milliseconds(value ? std::atoi(value) : 60);
}

template <typename Function>
Function* next(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}

extern "C" {

__attribute__((visibility("default"))) void xcb_disconnect(xcb_connection_t* connection)
{
    static auto* real = next<void(xcb_connection_t*)>("xcb_disconnect");
    if (connection) {
        const std::lock_guard lock(closedLock);
        if (closedCount < closed.size())
            closed[closedCount++] = connection;
    }
    note(unanswered > 0 ? "disconnect mid-grab" : "disconnect");
    real(connection);
}

__attribute__((visibility("default"))) xcb_shm_get_image_cookie_t xcb_shm_get_image(xcb_connection_t* connection,
    xcb_drawable_t drawable, int16_t x, int16_t y, uint16_t width, uint16_t height, uint32_t planeMask, uint8_t format,
    xcb_shm_seg_t segment, uint32_t offset)
{
    static auto* real = next<decltype(::xcb_shm_get_image)>("xcb_shm_get_image");
    if (isClosed(connection)) {
        note("grab after disconnect");
        return { 0 };
    }
    note("grab");
    ++unanswered;
    return real(connection, drawable, x, y, width, height, planeMask, format, segment, offset);
}

__attribute__((visibility("default"))) xcb_shm_get_image_reply_t* xcb_shm_get_image_reply(xcb_connection_t* connection,
    xcb_shm_get_image_cookie_t cookie, xcb_generic_error_t** error)
{
    static auto* real = next<decltype(::xcb_shm_get_image_reply)>("xcb_shm_get_image_reply");
    std::this_thread::sleep_for(stripHold());
    if (isClosed(connection)) {
        note("grab after disconnect");
        return nullptr;
    }
    xcb_shm_get_image_reply_t* reply = real(connection, cookie, error);
    --unanswered;
    return reply;
}

}
