#pragma once
#include <QImage>

#include <webp/encode.h>

namespace pixoranda::WebpPicture {

// Fills a freshly initialised picture with the image's pixels in libwebp's YUV 4:2:0 planes, with
// an alpha plane when some pixel is transparent: the planes libwebp's own import makes, byte for
// byte, converted on all cores. libwebp converts on one thread, a tenth of a second for a 5K
// picture; but every 2 × 2 block's chroma comes from its own four pixels, so bands of an even
// number of rows convert alone to the same bytes. False when memory runs out (the caller frees the
// picture either way).
bool import(const QImage& image, WebPPicture& picture);

}
