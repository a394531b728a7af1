#pragma once
// What a drop onto the canvas carries, read out of the drop's data at once (it dies with the
// event) and loaded later, off the GUI thread (editor/LayerPictureLoader.h). Only local files and
// image bytes are taken: remote addresses are skipped without being read.
#include "editor/LayerPictureLoader.h"

#include <vector>

class QMimeData;

namespace pixoranda::CanvasDrop {

// The files of a drop, in order; without files, its image bytes as one source (none when they
// are over the loader's limit).
std::vector<LayerPictureSource> items(const QMimeData& data);
bool accepts(const QMimeData& data);

}
