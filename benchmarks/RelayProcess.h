#pragma once
// The stdio relay as an assistant runs it, for the relay benchmarks.
#include <QTemporaryDir>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace pixoranda::bench {

// `pixoranda --mcp` whose data folder holds `socket` (a link to it); the GUI thread runs its
// events while it waits, so a server in this process answers.
struct RelayProcess {
    QTemporaryDir folder { QStringLiteral("/tmp/pxrelay-bench-XXXXXX") };
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    std::string pending;

    explicit RelayProcess(const QString& socket);
    ~RelayProcess();
    bool send(std::string_view line) const;
    // One whole reply line, running events meanwhile.
    bool readLine(std::string& line);
};

}
