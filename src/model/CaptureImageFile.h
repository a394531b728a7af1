#pragma once
// What a picture file's bytes say beyond its pixels, for opening it as a capture. Qt's readers give a
// picture without a stored resolution the screen's resolution, and decode some cut-short files
// (JPEG, BMP) without an error, so both are read from the file itself.
#include <cstdint>
#include <optional>
#include <span>

namespace pixoranda {

struct ImageFileFacts {
    std::optional<double> horizontalDpi; // absent when the file stores none
    bool cutShort = false;               // the file ends before its picture data does
};

// Reads PNG (pHYs), JPEG (JFIF density, else Exif resolution), TIFF and BMP headers; any other
// format has no resolution and is never taken as cut short here (its reader reports that itself).
// Never reads outside `bytes`.
ImageFileFacts inspectImageFile(std::span<const uint8_t> bytes);

}
