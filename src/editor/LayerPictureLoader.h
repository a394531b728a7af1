#pragma once
// Pictures for new image layers (dropped, or chosen with "Add Image" and "Replace Image"), read
// and decoded one after another on a worker thread. The GUI thread never waits for a file or a
// decoder, a run holds at most one decoded picture that no layer has taken yet, and before each
// picture the GUI thread is asked whether one more can still be used: a hundred photos dropped on
// a window with room for twenty layers decode twenty.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QObject;

namespace pixoranda {

struct LayerPictureSource {
    std::optional<QString> path; // a local file
    QByteArray data;             // else a picture's bytes
};

// Files and bytes larger than this are refused before anything is read or decoded.
inline constexpr qint64 maxLayerPictureBytes = qint64(256) << 20;

// One source's picture, upright, its longer side at most 4000 pixels; none when it does not load:
// a file that is not regular or is over the limit (known from its size before it is opened), or
// that is no picture.
std::optional<QImage> loadLayerPicture(const LayerPictureSource& source);

// What a run asks and tells its owner, on the GUI thread but for `load`.
struct LayerPictureRun {
    // Asked before each source is loaded; false ends the run there. Absent: every source is wanted.
    std::function<bool()> wanted {};
    // Each picture that loaded, with its source's index, in the sources' order.
    std::function<void(QImage picture, std::size_t index)> deliver;
    // Once, at the end: `stopped` when `wanted` ended the run with sources left.
    std::function<void(bool stopped)> finished {};
    // Given what follows each source's load (its picture delivered, then the next source asked
    // for), to run now or later: an owner that cannot take a picture yet holds it, and the run
    // reads nothing more meanwhile. Absent: at once.
    std::function<void(std::function<void()> next)> handOver {};
    // Reads one source, on a pool thread. Absent: `loadLayerPicture`.
    std::function<std::optional<QImage>(const LayerPictureSource&)> load {};
};

// Starts loading the sources in turn. Once `context` is deleted nothing more is called, nothing
// more is loaded, and a picture loading then is dropped.
void loadLayerPictures(std::vector<LayerPictureSource> sources, QObject* context, LayerPictureRun run);

}
