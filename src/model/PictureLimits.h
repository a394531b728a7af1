#pragma once
#include <QSize>
#include <QtGlobal>

class QImageReader;

namespace pixoranda {

// The most one picture's decode may hold at its peak, for every picture read from outside (opened,
// dropped, pasted, or found in the history): large enough for any real screenshot (an 8K display at
// 2× is under 600 MiB), small enough that a file claiming absurd dimensions is refused before
// anything is allocated.
inline constexpr qint64 largestDecodedBytes = qint64(1) << 30;

// Whether a reader may go on to decode: the size its header gives (the scaled size, when one is set)
// and the pictures its decode holds at once (the reader's own, the turned copy an orientation needs,
// the conversion to premultiplied ARGB unless that is made in place) stay within the limit. It also
// sets Qt's own limit on every allocation its codecs make to the same, process-wide. A reader that
// cannot tell its size passes; Qt's own limit still applies to it.
bool decodeFitsLimit(QImageReader& reader);

// The size of the picture a reader decodes before any scaling it cannot do itself: its header's
// size, or for a GIF its whole screen (a one-pixel frame can stand for a screen of gigabytes).
// Invalid when the reader cannot tell. Ask before reading anything else of it.
QSize fullDecodeSize(QImageReader& reader);

}
