#pragma once
#include <QString>
#include <QStringList>

namespace pixoranda::test {

// Sends this process's standard error (where log lines go) into a temporary file while it lives,
// so that a test can read the lines a call wrote.
class StderrCapture final {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    QString text() const;
    // The captured lines that start with the prefix, without their line ends; other output (a
    // library's warning) is left out.
    QStringList lines(const QString& prefix) const;

private:
    int m_saved = -1;
    int m_file = -1;
};

}
