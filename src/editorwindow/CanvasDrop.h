#pragma once
// What a drop onto the canvas carries, read out of the drop's data at once (it dies with the
// event), and loaded off the GUI thread. Only local regular files and image bytes are taken:
// remote addresses, folders, FIFOs and anything undecodable are skipped, the other items still
// land, and they land in the order they were dropped.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QMimeData;
class QObject;

namespace pixoranda::CanvasDrop {

// Dropped image bytes larger than this are refused before decoding.
inline constexpr qsizetype maxImageBytes = qsizetype(256) << 20;

struct Item {
    std::optional<QString> path; // a local file
    QByteArray data;             // else image bytes
};

// The files of a drop, in order; without files, its image bytes as one item.
std::vector<Item> items(const QMimeData& data);
bool accepts(const QMimeData& data);

// One item's picture, its longer side at most 4000 pixels; none when it does not load.
std::optional<QImage> load(const Item& item);

// Loads every item in parallel and hands the pictures that loaded, in the items' order, to
// `deliver` on the GUI thread, unless `context` is gone by then.
void loadAll(std::vector<Item> items, QObject* context, std::function<void(std::vector<QImage>)> deliver);

}
