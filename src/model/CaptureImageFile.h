#pragma once
// What a picture file's bytes say beyond its pixels, for opening it as a capture. Qt's readers give a
// picture without a stored resolution the screen's resolution, and decode many cut-short files
// (JPEG, BMP, GIF, interlaced PNG) without an error, filling in what is missing, so both are read
// from the file itself.
#include <cstdint>
#include <optional>
#include <span>

namespace pixoranda {

struct ImageFileFacts {
    // HEIC and HEIF (HEVC pictures) and AVIF (AV1 pictures) share one container and have decoders
    // of their own; every other format is Qt's.
    enum class Container { other, heif, avif };

    std::optional<double> horizontalDpi; // absent when the file stores none
    bool cutShort = false;               // the file ends before its picture data does
    Container container = Container::other;
};

// Reads PNG (pHYs), JPEG (JFIF density, else Exif resolution), TIFF and BMP resolutions. A file is
// cut short when it ends before: the IEND chunk (PNG), the end of image after the first scan (JPEG),
// the last pixel row (uncompressed BMP), the end of the first picture's data (GIF), the size its
// RIFF header gives (WebP), the last strip or tile of the first directory (TIFF), or the last box
// (HEIC, HEIF, AVIF). Other formats are never taken as cut short here. Never reads outside `bytes`.
ImageFileFacts inspectImageFile(std::span<const uint8_t> bytes);

}
