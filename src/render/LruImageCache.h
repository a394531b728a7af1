#pragma once
#include <QHash>
#include <QImage>
#include <list>
#include <optional>
#include <vector>
#include <QString>

namespace pixoranda {

// Pictures by key, bounded by the bytes of their pixels: an insertion past the budget drops the
// least recently used entries until the rest fit. Pinned entries are never dropped (their owner
// has no other copy), nor is the entry just inserted, however large. Not locked: its owners lock.
class LruImageCache final {
public:
    explicit LruImageCache(qsizetype byteBudget) : m_budget(byteBudget) { }

    // A hit becomes the most recently used entry.
    std::optional<QImage> find(const QString& key);
    // Returns the pictures the insertion dropped (an entry it replaced included), least recently
    // used first, for the caller to let go where it suits it: a large picture's pages take a while
    // to give back.
    [[nodiscard]] std::vector<QImage> insert(const QString& key, const QImage& image, bool pinned = false);

    qsizetype bytes() const { return m_bytes; }
    qsizetype byteBudget() const { return m_budget; }

private:
    struct Entry {
        QString key;
        QImage image;
        qsizetype bytes = 0;
        bool pinned = false;
    };

    void evictBeyondBudget(std::vector<QImage>& dropped);

    qsizetype m_budget;
    qsizetype m_bytes = 0;
    std::list<Entry> m_entries; // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
};

}
