#pragma once
// The general clipboard as an editor window sees it: a change count that tells whether the
// clipboard still holds what the editor last wrote, the live promise and plain image bytes, and
// the pictures another application offers to paste. The real one is the CLIPBOARD selection
// (ClipboardWriter); the in-memory one lets tests play the other applications that copy and paste.
#include <QByteArray>
#include <QImage>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace pixoranda {

class LiveClipboardProvider;

class GeneralPasteboard {
public:
    virtual ~GeneralPasteboard() = default;

    // Bumped by every write and by every other client taking the clipboard.
    virtual int changeCount() const = 0;
    // The provider's promise as the only content, holding the provider for as long as it is offered;
    // the change count after the write, none when the clipboard did not take it. Main thread.
    virtual std::optional<int> declareLive(std::shared_ptr<LiveClipboardProvider> provider) = 0;
    // The PNG and, when given, the TIFF as the only content; the count as above. Main thread.
    virtual std::optional<int> write(const QByteArray& png, const std::optional<QByteArray>& tiff) = 0;

    // What is offered is read at once and copied out: the offer may go the moment its owner
    // changes. Both are main thread, and wait at most the clipboard's time-out for an owner.
    // The local files the offered URLs name, in order; other URLs are left out. Only paths:
    // whoever reads them checks that they are regular files.
    QStringList pastedFiles() const;
    // The first picture type offered (PNG first) decoded, at most 4000 pixels on its longer side
    // and never beyond the decoder's allocation limit; none when nothing decodes.
    std::optional<QImage> pastedImage() const;

    // The CLIPBOARD selection of the application's display.
    static GeneralPasteboard& system();

protected:
    // The content on offer; null when there is none.
    virtual const QMimeData* offer() const = 0;
};

// A clipboard in memory, with a count of every declaration and write and the content of the last.
// As on the real one, what was written is what a paste is offered until someone else copies.
class MemoryPasteboard final : public GeneralPasteboard {
public:
    struct Written {
        QByteArray png;
        std::optional<QByteArray> tiff;
    };

    int changeCount() const override { return m_count; }
    std::optional<int> declareLive(std::shared_ptr<LiveClipboardProvider> provider) override;
    std::optional<int> write(const QByteArray& png, const std::optional<QByteArray>& tiff) override;

    // Another application copies something: the count moves and our content is gone. With data,
    // that data is what a paste is then offered.
    void copyFromElsewhere();
    void copyFromElsewhere(std::unique_ptr<QMimeData> data);
    // Another application pastes `type`: the promise is asked (rendering when needed), plain data
    // is answered as written. None when the clipboard holds nothing of ours of that type.
    std::optional<QByteArray> paste(const QString& type);

    // While set, declarations and writes fail, as when the clipboard cannot be taken.
    void setRefusesWrites(bool refuses) { m_refusesWrites = refuses; }

    int declarations() const { return m_declarations; }
    const std::vector<Written>& writes() const { return m_writes; }
    // The provider whose promise the clipboard holds; none once another copy took its place.
    LiveClipboardProvider* livePromise() const { return m_live.get(); }

protected:
    const QMimeData* offer() const override { return m_offer.get(); }

private:
    int m_count = 0;
    int m_declarations = 0;
    bool m_refusesWrites = false;
    std::shared_ptr<LiveClipboardProvider> m_live;
    std::optional<Written> m_content;
    std::vector<Written> m_writes;
    std::unique_ptr<QMimeData> m_offer;
};

}
