// A window that waits for one paste: on a key press of V it prints the modifiers that came with it
// and the size and SHA-256 of the clipboard's PNG, then quits. The paste-back tests paste into it.
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QKeyEvent>
#include <QMimeData>
#include <QWidget>
#include <cstdio>

class PasteTarget final : public QWidget {
protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_V)
            return;
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        QString held;
        if (modifiers & Qt::ControlModifier)
            held += QStringLiteral("ctrl+");
        if (modifiers & Qt::AltModifier)
            held += QStringLiteral("alt+");
        if (modifiers & Qt::MetaModifier)
            held += QStringLiteral("super+");
        const QByteArray png = QApplication::clipboard()->mimeData()->data(QStringLiteral("image/png"));
        std::printf("%sv %lld %s\n", qPrintable(held), static_cast<long long>(png.size()),
            QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex().constData());
        std::fflush(stdout);
        QApplication::quit();
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PasteTarget window;
    window.setWindowTitle(QStringLiteral("Paste target"));
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
