/*
 * Runs the executable with `--mcp` as a child process and talks to it over two pipes. The
 * constructor prepares a data folder with a link to the socket and hands it over through
 * XDG_DATA_HOME. `send` writes to the child's standard input, while `readLine` gathers its
 * standard output in `pending` and cuts lines from it.
 */
#include "RelayProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pixoranda::bench {

RelayProcess::RelayProcess(const QString& socket)
{
    const QString data = folder.path() + QStringLiteral("/data");
    QDir().mkpath(data + QStringLiteral("/Pixoranda"));
    QFile::link(socket, data + QStringLiteral("/Pixoranda/mcp.sock"));
    // Close-on-exec keeps the child from inheriting the write end of its own input, which would
    // hide the end of input from it; the copies made by dup2 stay open.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return;
    // An assistant's pipe, not the 64 KiB default that would time this loop's turns.
    ::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with("XDG_DATA_HOME="))
            variables.emplace_back(*entry);
    variables.push_back("XDG_DATA_HOME=" + data.toStdString());
    // Pointers are taken only once `variables` is complete, since growing it could move the
    // strings.
    std::vector<char*> environment;
    for (std::string& entry : variables)
        environment.push_back(entry.data());
    environment.push_back(nullptr);
    char* arguments[] = { const_cast<char*>(PIXORANDA_EXECUTABLE), const_cast<char*>("--mcp"), nullptr };
    posix_spawn(&pid, PIXORANDA_EXECUTABLE, &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input = in[1];
    output = out[0];
}

// Input closes before the wait, so the child sees its input end.
RelayProcess::~RelayProcess()
{
    ::close(input);
    ::close(output);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
}

// Counts as sent only if a single write took the whole text.
bool RelayProcess::send(std::string_view line) const { return ::write(input, line.data(), line.size()) == ssize_t(line.size()); }

bool RelayProcess::readLine(std::string& line)
{
    char buffer[1 << 18];
    std::size_t searched = 0; // a 6 MiB line is looked through once, not on every read
    // Bounds the turns, not the time: false comes after two million of them, or on end of output
    // or a read error.
    for (int spins = 0; spins < 2'000'000; ++spins) {
        if (const std::size_t end = pending.find('\n', searched); end != std::string::npos) {
            line.assign(pending, 0, end);
            // Bytes after the line feed stay for the next call.
            pending.erase(0, end + 1);
            return true;
        }
        searched = pending.size();
        QCoreApplication::processEvents();
        pollfd ready { output, POLLIN, 0 };
        if (::poll(&ready, 1, 0) > 0) {
            const ssize_t count = ::read(output, buffer, sizeof buffer);
            if (count <= 0)
                return false;
            pending.append(buffer, std::size_t(count));
        }
    }
    return false;
}

}
