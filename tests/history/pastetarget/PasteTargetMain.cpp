// A window that waits for a paste: on a key press of V it prints the modifiers that came with it
// and the size and SHA-256 of the clipboard's PNG, then quits (with --stay it waits for the next
// one). Any other key but a modifier is printed as "key" and its text, so that a test sees every
// key that reached it. The paste-back tests paste into it.
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QKeyEvent>
#include <QMimeData>
#include <QWidget>
#include <cstdio>

class PasteTarget final : public QWidget {
public:
    explicit PasteTarget(bool stays) : m_stays(stays) { }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R
            || key == Qt::Key_Shift)
            return;
        if (key != Qt::Key_V) {
            std::printf("key %s\n", qPrintable(event->text().isEmpty() ? QString::number(key) : event->text()));
            std::fflush(stdout);
            return;
        }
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
        if (!m_stays)
            QApplication::quit();
    }

private:
    bool m_stays;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PasteTarget window(app.arguments().contains(QStringLiteral("--stay")));
    window.setWindowTitle(QStringLiteral("Paste target"));
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
