#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <csignal>
#include <optional>
#include <unistd.h>

namespace {

// A private X server that picks its own display number; stopped with the object.
class OwnDisplay final {
public:
    OwnDisplay()
    {
        int pipe[2];
        if (::pipe(pipe) != 0)
            return;
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({ QStringLiteral("-displayfd"), QString::number(pipe[1]), QStringLiteral("-noreset"),
            QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("2560x1600x24") });
        m_server.start();
        ::close(pipe[1]);
        char text[16] {};
        const ssize_t n = ::read(pipe[0], text, sizeof text - 1);
        ::close(pipe[0]);
        if (n > 0)
            m_display = QStringLiteral(":") + QString::fromLatin1(text).trimmed();
    }
    ~OwnDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(3000);
    }
    const std::optional<QString>& display() const { return m_display; }

private:
    QProcess m_server;
    std::optional<QString> m_display;
};

// Processor time used so far (user + system, in clock ticks), from /proc/<pid>/stat.
std::optional<long long> cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

std::optional<double> residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
    return std::nullopt;
}

// Idle: no processor time used for a whole second.
bool waitUntilIdle(qint64 pid)
{
    std::optional<long long> last;
    int quietTurns = 0;
    for (int turn = 0; turn < 150 && quietTurns < 5; ++turn) {
        QThread::msleep(200);
        const auto ticks = cpuTicks(pid);
        if (!ticks)
            return false;
        quietTurns = (last && *ticks == *last) ? quietTurns + 1 : 0;
        last = ticks;
    }
    return quietTurns >= 5;
}

// The tray application after start-up, on its own display with an empty home, tour done.
void BM_IdleResidentMemory(benchmark::State& state)
{
    OwnDisplay display;
    if (!display.display()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("config/Pixoranda"));
    QFile preferences(home.path() + QStringLiteral("/config/Pixoranda/Pixoranda.conf"));
    if (preferences.open(QIODevice::WriteOnly))
        preferences.write("[General]\nonboarding.completed=true\n");
    preferences.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), *display.display());
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : { "CONFIG", "DATA", "CACHE", "STATE", "RUNTIME" })
        environment.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(name)),
            home.path() + QLatin1Char('/') + QString::fromLatin1(name).toLower());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));

    double megabytes = 0;
    for (auto _ : state) {
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(PIXORANDA_EXECUTABLE), {});
        if (!app.waitForStarted() || !waitUntilIdle(app.processId())) {
            state.SkipWithError("the application did not settle");
            return;
        }
        megabytes = residentMegabytes(app.processId()).value_or(0);
        app.terminate();
        app.waitForFinished(5000);
    }
    state.counters["RSS_MB"] = megabytes;
}

}

BENCHMARK(BM_IdleResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
