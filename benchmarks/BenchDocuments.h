#pragma once
// The documents several benchmarks share, so that their figures speak of the same job.
#include "model/Annotation.h"
#include "model/UIElementSnapshot.h"

#include <vector>

namespace pixoranda::bench {

// A snapshot at the walk's limit: 8000 elements in three overlapping windows, each window a tree
// that splits its area into rows and columns of groups, controls and texts down to depth 7.
std::vector<UIElementSnapshot> fullSnapshot();

// A busy document: 200 marks of every kind, 20 of them text (a few turned), spread over the shot.
std::vector<Annotation> busyDocument();

}
