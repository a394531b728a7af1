/*
 * Puts the whole line together in memory, newline included, before writing it to standard error.
 */
#include "platform/Log.h"

#include <string>
#include <unistd.h>

namespace pixoranda {

void logLine(std::string_view prefix, std::string_view message)
{
    std::string line;
    line.reserve(prefix.size() + message.size() + 1);
    line.append(prefix).append(message).push_back('\n');
    const char* data = line.data();
    size_t left = line.size();
    // A write may take fewer bytes than asked; the rest goes out in further rounds, until an error
    // ends the attempt.
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written <= 0)
            return;
        data += written;
        left -= size_t(written);
    }
}

void logLine(std::string_view prefix, const QString& message)
{
    const QByteArray utf8 = message.toUtf8();
    logLine(prefix, std::string_view(utf8.constData(), size_t(utf8.size())));
}

}
