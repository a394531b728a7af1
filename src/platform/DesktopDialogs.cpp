/*
 * Shows modal alerts, questions and the picture chooser as Qt dialogs on the stack, each run
 * through one helper that raises it before blocking. The chooser takes its starting folder from
 * the preferences and writes the new one back once files are accepted, so consecutive calls are
 * linked through that stored value alone.
 */
#include "platform/DesktopDialogs.h"

#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/SystemBeep.h"
#include "platform/WindowActivation.h"
#include "platform/XdgUserDirs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

namespace pixoranda {

namespace {

// A tray application is never the active one: a dialog has to bring itself forward.
int runInFront(QDialog& dialog)
{
    // `exec` would show the dialog too, but it returns only after the dialog closes, so showing
    // and raising have to come first.
    dialog.show();
    bringToFront(&dialog);
    return dialog.exec();
}

// A label breaks lines only between words, so a long file name or path runs past the alert's right
// edge and is cut there. Zero-width spaces between the characters of such runs let it wrap.
QString wrappable(const QString& text)
{
    // Counted in graphemes, so an accent is not parted from its letter. White space resets the
    // count: an unbroken name of 30 characters gets a break before each of the 25th to 30th, while
    // shorter words stay as they are.
    constexpr int longestUnbrokenRun = 24;
    QString result;
    result.reserve(text.size() * 2);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    int run = 0;
    for (qsizetype end = characters.toNextBoundary(); end != -1; end = characters.toNextBoundary()) {
        const QStringView character = QStringView(text).sliced(start, end - start);
        run = character.front().isSpace() ? 0 : run + 1;
        if (run > longestUnbrokenRun)
            result += QChar(0x200B);
        result += character;
        start = end;
    }
    return result;
}

}

void DesktopDialogs::beep() { playSystemBeep(); }

void DesktopDialogs::showAlert(const QString& message, const QString& informativeText)
{
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Pixoranda"), wrappable(message), QMessageBox::Ok);
    alert.setInformativeText(wrappable(informativeText));
    runInFront(alert);
}

int DesktopDialogs::ask(const Question& question)
{
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Pixoranda"), question.message, QMessageBox::NoButton);
    alert.setInformativeText(question.informativeText);
    // Kept in the order of the question's titles, so that the clicked button can be turned back
    // into an index. The alert owns the buttons.
    std::vector<QPushButton*> buttons;
    for (const QString& title : question.buttons)
        buttons.push_back(alert.addButton(title, QMessageBox::ActionRole));
    // Has to come before the clamp, whose upper bound would be -1 here, below its lower one.
    if (buttons.empty())
        return -1;
    // An index out of range is pulled to the nearest button: of three, 7 becomes 2 and -1 becomes
    // 0.
    const int safe = std::clamp(question.defaultButton, 0, int(buttons.size()) - 1);
    alert.setDefaultButton(buttons[size_t(safe)]);
    alert.setEscapeButton(buttons[size_t(safe)]);
    runInFront(alert);
    // A result that is none of these buttons counts as the default choice.
    const auto chosen = std::ranges::find(buttons, alert.clickedButton());
    return chosen == buttons.end() ? safe : int(chosen - buttons.begin());
}

QString DesktopDialogs::imageFileFilter()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    // Decoded by libheif and libavif rather than by Qt.
    for (const char* extension : { "heic", "heif", "avif", "pdf" })
        patterns << QStringLiteral("*.") + QLatin1String(extension);
    // Qt's own list may already hold some of the formats added above, depending on the image
    // plugins installed.
    patterns.removeDuplicates();
    return QStringLiteral("Pictures (%1)").arg(patterns.join(u' '));
}

QString DesktopDialogs::openDialogFolder()
{
    // The remembered folder may have been deleted or unmounted since, so it is checked on each
    // call.
    const std::optional<QString> last = Preferences::shared().stringValue(QLatin1String(openDialogFolderKey));
    if (last && QFileInfo(*last).isDir())
        return *last;
    const QString pictures = XdgUserDirs::lookup("PICTURES");
    return QFileInfo(pictures).isDir() ? pictures : Paths::homeFolder();
}

QStringList DesktopDialogs::chooseImageFiles(const QString& title, bool several)
{
    QFileDialog dialog;
    // Never the process's working folder, which for a tray application means nothing to the user.
    dialog.setDirectory(openDialogFolder());
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilter(imageFileFilter());
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
    if (runInFront(dialog) != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    // Reached only after acceptance: cancelling leaves the remembered folder as it was.
    if (!chosen.isEmpty())
        Preferences::shared().setString(QLatin1String(openDialogFolderKey), QFileInfo(chosen.front()).absolutePath());
    return chosen;
}

DesktopDialogs& DesktopDialogs::shared()
{
    static DesktopDialogs dialogs;
    return dialogs;
}

}
