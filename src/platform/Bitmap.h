#pragma once
#include <QImage>
#include <QSize>

namespace pixoranda {

// A new, fully transparent bitmap in the format every drawing step works in (ARGB32, alpha
// premultiplied). Every rendering step makes one of these at full output size, and on this
// kernel a fresh large buffer costs more in page faults than the drawing itself (a 5K canvas:
// ~95 ms in 4 KB pages, ~15 ms in 2 MB ones, far more when the kernel must compact memory for
// them), so a large bitmap takes over the memory of one released a moment ago and clears it, else
// is mapped on its own and asked for transparent huge pages, which arrive zeroed. A null image
// when the size is empty or too large.
QImage newBitmap(QSize size);
inline QImage newBitmap(int width, int height) { return newBitmap(QSize(width, height)); }

// A bitmap in the same format whose pixels are undefined, for a caller that overwrites every one
// (a copy). A large one takes over the memory of a large bitmap released in the last few seconds
// when one is big enough: its pages are in place already, where a fresh mapping is faulted in and
// cleared by the kernel page by page, only to be overwritten. A null image when the size is empty
// or too large.
QImage bitmapToOverwrite(QSize size);

}
