#pragma once
#include <QByteArray>
#include <QtGlobal>

namespace pixoranda::GifLzw {

// A GIF image's table-based data: the minimum code size, then the LZW codes of the colour indexes
// in sub-blocks of at most 255 bytes, then the empty block. Every index must be below
// 2^minimumCodeSize (2...8). The indexes are cut into runs compressed on all cores at once, each
// ended by a clear code so the decoder starts the next run with a fresh table, as it does anyway
// every 4096 codes: a 5K picture compresses in a fraction of the time of one thread, to nearly the
// same size.
QByteArray imageData(const uchar* indexes, qsizetype count, int minimumCodeSize);

}
