#pragma once
// The private pasteboard marks are copied to: Ctrl+C on a selected mark puts it (with the marks
// attached to it) here as JSON, and Ctrl+V in any editor window of the process inserts copies. It
// is an in-process store, so nothing outside the application can write what a paste decodes, and
// the general clipboard keeps the editor's picture for other applications meanwhile.
//
// It also keeps the two counts every editor window shares: the general clipboard's change count at
// the last copy of marks (Ctrl+V pastes marks first while nothing was copied anywhere since) and how
// many times the copied marks were pasted (each paste lands 16 points further).
#include <QByteArray>
#include <QString>
#include <optional>

namespace pixoranda {

class MarksPasteboard final {
public:
    static constexpr const char* name = "com.vellumorchid.corvatile.marks";
    static constexpr const char* markType = "com.vellumorchid.corvatile.mark";

    // The process-wide one, shared by every editor window.
    static MarksPasteboard& shared();

    void clearContents() { m_type.clear(), m_data.clear(); }
    void setData(const QByteArray& data, const QString& type) { m_type = type, m_data = data; }
    // The data of the item when it is of that type.
    std::optional<QByteArray> data(const QString& type) const;

    const std::optional<int>& copiedMarksChangeCount() const { return m_copiedMarksChangeCount; }
    void setCopiedMarksChangeCount(int count) { m_copiedMarksChangeCount = count; }
    // An editor's own upkeep rewrote the general clipboard, moving its count from `before` to
    // `after` (a live promise declared, the final copy of one): nothing else was copied, so marks
    // copied at `before` stay what Ctrl+V pastes first.
    void clipboardRewritten(int before, int after)
    {
        if (m_copiedMarksChangeCount == before)
            m_copiedMarksChangeCount = after;
    }
    int pasteCount() const { return m_pasteCount; }
    void setPasteCount(int count) { m_pasteCount = count; }

private:
    QString m_type;
    QByteArray m_data;
    std::optional<int> m_copiedMarksChangeCount;
    int m_pasteCount = 0;
};

}
