/*
 * Carries out the steps of a paste on the real desktop: copies the clipboard, puts a screenshot on
 * it, presses the paste keys and puts the saved content back. Another client's clipboard is read
 * on a pool thread and the answer returns through the event loop, so the caller never blocks on
 * that client. The count a write returns is what the paste service later compares with
 * changeCount() before it restores.
 */
#include "history/PasteDesktop.h"

#include "platform/X11ClipboardReader.h"
#include "platform/X11Connection.h"
#include "platform/XTestKeySender.h"
#include "render/ClipboardWriter.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <unistd.h>

namespace pixoranda {

namespace {

// PNG at once; TIFF only when a peer asks for it, since a 5K decode and encode takes ~300 ms.
class ScreenshotMimeData final : public QMimeData {
public:
    explicit ScreenshotMimeData(QByteArray png) : m_png(std::move(png)) { }

    QStringList formats() const override
    {
        return { QString::fromLatin1(ClipboardWriter::pngType), QString::fromLatin1(ClipboardWriter::tiffType),
            ClipboardWriter::transientPasteboardType() };
    }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override
    {
        if (type == QLatin1String(ClipboardWriter::pngType))
            return m_png;
        if (type == QLatin1String(ClipboardWriter::tiffType)) {
            // The optional tells "not tried yet" from "tried and failed": a failed conversion is
            // kept as empty bytes, so later requests do not decode the picture again.
            if (!m_tiff) {
                QByteArray tiff;
                QBuffer buffer(&tiff);
                buffer.open(QIODevice::WriteOnly);
                QImageWriter writer(&buffer, "tiff");
                writer.setCompression(1);
                m_tiff = writer.write(QImage::fromData(m_png, "png")) ? tiff : QByteArray();
            }
            return *m_tiff;
        }
        // Offered with no bytes: its presence among the formats is all it carries.
        if (type == ClipboardWriter::transientPasteboardType())
            return QByteArray();
        return {};
    }

private:
    QByteArray m_png;
    mutable std::optional<QByteArray> m_tiff;
};

// Keeps no state of its own; the clipboard, the X server and the functions called here hold it
// all.
class SystemPasteDesktop final : public PasteDesktop {
public:
    // The answer never arrives inside this call, on either path, so a caller can finish setting up
    // its own state first. If the context is destroyed before then, the callback is not run.
    void snapshotClipboard(QDeadlineTimer deadline, QObject* context, std::function<void(ClipboardCopy)> done) override
    {
        // Our own content is at hand in this process (and off X it is all there is).
        const X11ClipboardReader::Owner owner
            = X11Connection::isAvailable() ? X11ClipboardReader::owner() : X11ClipboardReader::Owner::thisProcess;
        // Only another client's content needs the slow read. An owner that is neither that client
        // nor this process gives an empty copy with nothing listed as left out.
        if (owner != X11ClipboardReader::Owner::otherClient) {
            ClipboardCopy copy { owner == X11ClipboardReader::Owner::thisProcess ? ownSnapshot() : Snapshot(), {}, {}, false };
            QTimer::singleShot(0, context, [done = std::move(done), copy = std::move(copy)] { done(copy); });
            return;
        }
        // The application waits for the global pool before it goes, so the answer always has
        // somewhere to land.
        QThreadPool::globalInstance()->start([deadline, context = QPointer<QObject>(context), done = std::move(done)] {
            // Blocks this pool thread, not the event loop, while the other client sends its
            // formats; the deadline is handed on to the reader.
            X11ClipboardReader::Copy read = X11ClipboardReader::read(deadline);
            ClipboardCopy copy { std::move(read.formats), {}, {}, read.changedHands };
            // Every reason other than tooLarge is counted as late, so no format the reader left
            // out goes missing from the log.
            for (const auto& [format, why] : read.leftOut)
                (why == X11ClipboardReader::LeftOut::tooLarge ? copy.tooLarge : copy.late) << format;
            // Posted to the application object because the context may be gone by the time the
            // read ends. The QPointer is looked at only back on the application's thread, where
            // nothing can destroy the context between the check and the callback.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [context, done, owner = read.owner, copy = std::move(copy)]() mutable {
                    if (!context)
                        return;
                    // Taken between the end of the read and now: the owner is another.
                    if (owner != 0 && X11ClipboardReader::ownerWindow() != owner)
                        copy.changedHands = true;
                    // With changedHands set, the paste service throws this copy away and asks for
                    // another, until its limit of snapshots is reached.
                    done(std::move(copy));
                },
                Qt::QueuedConnection);
        });
    }

    std::optional<int> writeScreenshot(const QByteArray& png) override
    {
        return ClipboardWriter::writeData(new ScreenshotMimeData(png), QGuiApplication::clipboard());
    }

    // An empty snapshot means the clipboard was empty before, so it is cleared. A caller whose
    // snapshot is empty because nothing could be read whole must not come here, or the screenshot
    // would be lost for nothing.
    bool restoreClipboard(const Snapshot& snapshot) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (snapshot.empty()) {
            clipboard->clear(QClipboard::Clipboard);
            return true;
        }
        auto* data = new QMimeData;
        for (const auto& [format, bytes] : snapshot)
            data->setData(format, bytes);
        // A write that returned a count is not enough: Qt must also still own the clipboard for
        // the restore to count as done.
        return ClipboardWriter::writeData(data, clipboard).has_value() && clipboard->ownsClipboard();
    }

    int changeCount() override { return ClipboardWriter::changeCount(); }
    bool ownsClipboard() override
    {
        // Asked of the X server: off X the clipboard is this process's alone.
        return !X11Connection::isAvailable() || X11ClipboardReader::owner() == X11ClipboardReader::Owner::thisProcess;
    }

    bool canSendKeys() override { return XTestKeySender::isAvailable(); }
    Qt::KeyboardModifiers heldModifiers() override { return XTestKeySender::heldModifiers(); }
    void releaseHeldModifiers() override { XTestKeySender::releaseHeldModifiers(); }
    bool isPasteKeyHeld() override { return XTestKeySender::isKeyDown('v'); }
    void releasePasteKey() override { XTestKeySender::releaseKey('v'); }
    void sendPaste() override { XTestKeySender::postKeyStroke('v', Qt::ControlModifier); }

    // The qualifier picks the free function; without it the name would find this method, which
    // would call itself without end. The same holds for applicationName below.
    std::optional<FrontmostApplication> frontmostApplication() override { return pixoranda::frontmostApplication(); }
    void activate(const FrontmostApplication& application) override { activateApplication(application); }
    bool isOwnProcess(const FrontmostApplication& application) override { return application.pid == ::getpid(); }
    QString applicationName(const FrontmostApplication& application) override { return pixoranda::applicationName(application); }
    void beep() override { QApplication::beep(); }

private:
    // Asks for the bytes of each format at once, so formats normally made on demand are made here.
    // If a screenshot of ours is still on the clipboard, this includes its TIFF, encoded on the
    // calling thread.
    static Snapshot ownSnapshot()
    {
        Snapshot snapshot;
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (!data)
            return snapshot;
        for (const QString& format : data->formats()) {
            // Qt's own image form is a copy of a real format, made in this process.
            if (format == QLatin1String("application/x-qt-image"))
                continue;
            snapshot.emplace_back(format, data->data(format));
        }
        return snapshot;
    }
};

}

PasteDesktop& systemPasteDesktop()
{
    // Built on the first call and shared by all callers until the process ends.
    static SystemPasteDesktop desktop;
    return desktop;
}

}
