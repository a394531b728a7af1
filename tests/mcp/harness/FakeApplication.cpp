// An application that takes agent requests and answers none (each waits, as a capture waits for
// the user), and quits on SIGTERM in the application's order: its connections closed first,
// then its listening socket, then the process ends.
// Usage: pixoranda-fake-application SOCKET LINES_FILE
// Every line received is added to LINES_FILE as it comes, so a test sees what it has taken.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::string path = argv[1];
    const int lines = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    sigprocmask(SIG_BLOCK, &quit, nullptr);
    const int signals = ::signalfd(-1, &quit, SFD_CLOEXEC);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (lines < 0 || signals < 0 || listening < 0 || path.size() >= sizeof address.sun_path)
        return 1;
    std::memcpy(address.sun_path, path.data(), path.size());
    ::unlink(path.c_str());
    if (::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listening, 8) != 0)
        return 1;
    struct Client {
        int fd;
        std::string pending;
    };
    std::vector<Client> clients;
    for (;;) {
        std::vector<pollfd> watched { { signals, POLLIN, 0 }, { listening, POLLIN, 0 } };
        for (const Client& client : clients)
            watched.push_back({ client.fd, POLLIN, 0 });
        if (::poll(watched.data(), nfds_t(watched.size()), -1) < 0)
            continue;
        if (watched[0].revents) {
            for (const Client& client : clients)
                ::close(client.fd);
            ::close(listening);
            ::unlink(path.c_str());
            return 0;
        }
        // Only the clients polled this turn have an entry in `watched`: one accepted now waits
        // for the next turn.
        const std::size_t polled = clients.size();
        if (watched[1].revents) {
            const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                clients.push_back({ client, {} });
        }
        for (std::size_t i = polled; i-- > 0;) {
            if (!watched[i + 2].revents)
                continue;
            char buffer[65536];
            const ssize_t count = ::read(clients[i].fd, buffer, sizeof buffer);
            if (count <= 0) {
                ::close(clients[i].fd);
                clients.erase(clients.begin() + std::ptrdiff_t(i));
                continue;
            }
            std::string& pending = clients[i].pending;
            pending.append(buffer, std::size_t(count));
            const std::size_t whole = pending.rfind('\n');
            if (whole == std::string::npos)
                continue;
            [[maybe_unused]] const ssize_t written = ::write(lines, pending.data(), whole + 1);
            pending.erase(0, whole + 1);
        }
    }
}
