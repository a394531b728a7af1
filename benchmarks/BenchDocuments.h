#pragma once
// The documents several benchmarks share, so that their figures speak of the same job.
#include "model/Annotation.h"
#include "model/Capture.h"
#include "model/UIElementSnapshot.h"

#include <QImage>

#include <vector>

namespace pixoranda::bench {

// A snapshot at the walk's limit: 8000 elements in three overlapping windows, each window a tree
// that splits its area into rows and columns of groups, controls and texts down to depth 7.
std::vector<UIElementSnapshot> fullSnapshot();

// The 5120 × 2880 fixture, premultiplied, loaded once.
const QImage& shot5K();

// The 2560 × 1600 fixture as a display capture at two pixels per point.
Capture display2560();

// 300 buttons in a grid of 20 columns over the shot, ids 0 to 299.
std::vector<UIElementSnapshot> buttonGrid();

// A busy document: 200 marks of every kind, 20 of them text (a few turned), spread over the shot.
std::vector<Annotation> busyDocument();

}
