#pragma once
// xclip as the other application on the clipboard: it lists, pastes and copies over the CLIPBOARD
// selection while this process's event loop answers its requests.
#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <functional>

namespace pixoranda::test {

// Runs xclip on the CLIPBOARD selection to its end with the event loop turning; its output.
QByteArray xclip(const QStringList& arguments, const QByteArray& input = {});
// The types the clipboard's owner offers.
QStringList clipboardTargets();
// What a paste of `type` receives.
QByteArray pasteFromClipboard(const char* type);
// Another application that copied text, or data of another type: xclip holding the selection in
// the foreground for as long as this lives.
class ForeignCopy final {
public:
    explicit ForeignCopy(const QByteArray& data, const char* type = nullptr);
    ~ForeignCopy();
    ForeignCopy(const ForeignCopy&) = delete;
    ForeignCopy& operator=(const ForeignCopy&) = delete;

    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// Turns the event loop until `done` holds or a few seconds pass.
bool waitUntil(const std::function<bool()>& done);

}
