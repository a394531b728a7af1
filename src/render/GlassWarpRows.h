#pragma once
// Splits a lens's rows across cores. A drag frame has a budget of about two milliseconds, so the
// bands run on Qt's shared thread pool (no thread is started per frame), and the calling thread
// takes bands too: when every pool thread is busy, as when several painters run at once, it simply
// does all of them itself, so waiting can never deadlock.
#include <functional>

namespace pixoranda::AnnotationRenderer::detail {

// Calls body(begin, end) over bands of [0, rows) and returns when all are done. `pixelsPerRow`
// decides how many bands are worth it.
void forEachRowBand(int rows, long long pixelsPerRow, const std::function<void(int, int)>& body);

}
