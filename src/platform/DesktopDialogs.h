#pragma once
// The application's few words with the user outside its own windows: the beep of a refused
// action, modal alerts and the open dialog for pictures. The shell and every editor window share
// one; tests hand a recording one in its place.
#include <QString>
#include <QStringList>

namespace pixoranda {

class DesktopDialogs {
public:
    // A modal question: its buttons in order, the one that Return and Escape choose.
    struct Question {
        QString message;
        QString informativeText;
        QStringList buttons;
        int defaultButton = 0; // also the escape button: the choice that changes nothing
    };

    virtual ~DesktopDialogs() = default;

    // The system beep (SystemBeep).
    virtual void beep();
    // A modal warning with one OK button; returns when it is dismissed.
    virtual void showAlert(const QString& message, const QString& informativeText);
    // The index of the button chosen.
    virtual int ask(const Question& question);
    // The open dialog for pictures under a title (the dialog's own when empty), for several files
    // at once or for one; empty when cancelled. It starts in openDialogFolder() and remembers the folder of what was chosen.
    virtual QStringList chooseImageFiles(const QString& title, bool several);
    // The dialog that opens screenshots and pictures to edit.
    QStringList chooseImageFiles() { return chooseImageFiles(QStringLiteral("Choose a screenshot or picture to edit"), true); }

    // The folder last chosen from when it still exists, else the user's Pictures folder.
    static QString openDialogFolder();
    static constexpr const char* openDialogFolderKey = "openImageFolder";
    // The name filter of the open dialog: every picture type the decoders read, and PDF.
    static QString imageFileFilter();

    static DesktopDialogs& shared();
};

}
