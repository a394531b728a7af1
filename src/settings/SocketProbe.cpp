/*
 * Tests a Unix-domain socket with a single connection attempt that is closed again without sending
 * anything.
 */
#include "settings/SocketProbe.h"

#include <QFile>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pixoranda {

bool isSocketListening(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address {};
    // The extra byte is the terminating zero: on Linux sun_path holds 108 bytes, so 107 is the
    // longest path accepted.
    if (native.isEmpty() || native.contains('\0') || size_t(native.size()) + 1 > sizeof(address.sun_path))
        return false;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()) + 1);
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(native.size()) + 1);
    const bool listening = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(socket);
    return listening;
}

}
