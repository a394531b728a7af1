#pragma once
#include <QProcess>
#include <QRect>
#include <QTest>
#include <cstdint>
#include <memory>

namespace pixoranda::test {

// The fixture window process (tests/capture/fixture), started at a geometry and stopped when this
// goes out of scope. Only the X11 tests know where it was built.
class FixtureWindow final {
public:
    explicit FixtureWindow(QRect geometry, bool widgets = false, QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
        : m_geometry(geometry)
    {
        QStringList arguments { QString::number(geometry.x()), QString::number(geometry.y()),
            QString::number(geometry.width()), QString::number(geometry.height()) };
        if (widgets)
            arguments << QStringLiteral("--widgets");
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(PIXORANDA_FIXTURE_WINDOW), arguments);
        m_ready = m_process.waitForStarted(5000)
            && QTest::qWaitFor([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 10000)
            && readReady();
    }
    ~FixtureWindow()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool isReady() const { return m_ready; }
    std::uint32_t windowID() const { return m_windowID; }
    qint64 pid() const { return m_process.processId(); }
    QRect geometry() const { return m_geometry; }
    // Keeps the window's process busy for a while from about now: it repaints nothing meanwhile.
    void pause(int milliseconds)
    {
        m_process.write(QByteArray("pause ") + QByteArray::number(milliseconds) + '\n');
        m_process.waitForBytesWritten(1000);
    }

private:
    bool readReady()
    {
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        if (words.size() != 2 || words[0] != "ready")
            return false;
        m_windowID = words[1].toUInt();
        return true;
    }

    QProcess m_process;
    std::uint32_t m_windowID = 0;
    QRect m_geometry;
    bool m_ready = false;
};

}
