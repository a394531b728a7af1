#pragma once
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace pixoranda {

// A picture's pixels held compressed without loss, for pictures that are kept but seldom looked
// at: an agent's older captures. Screenshots are mostly flat, and a general-purpose compressor at
// its fastest level takes a 5K capture's 59 MB to about 1.5 MB in some 60 ms on one core, where
// the fastest PNG is three times larger and several times slower both ways. The scan lines are
// cut into bands of about a MiB, each compressed on its own, so that the picture comes back on
// every core at once, in a few milliseconds, when a tool needs it.
//
// Everything that tells one QImage from another is kept beside the bytes: size, format (any of
// Qt's, 16-bit, floating-point and indexed ones included) with its colour table, colour space,
// pixel density, resolution, offset and texts. A plain value; copies share nothing mutable.
class CompactImage final {
public:
    // The compact form, or none for a null image or when memory for it is refused.
    static std::optional<CompactImage> compact(const QImage& image);
    // The same picture, or none when memory for it is refused.
    std::optional<QImage> restore() const;

    QSize size() const { return m_size; }
    // The memory this form holds: the compressed bytes and the facts beside them.
    qsizetype sizeInBytes() const;

private:
    struct Band {
        int firstRow = 0;
        int rows = 0;
        qsizetype offset = 0; // in m_bytes
        qsizetype length = 0;
    };

    QSize m_size;
    QImage::Format m_format = QImage::Format_Invalid;
    QList<QRgb> m_colorTable;
    QColorSpace m_colorSpace;
    qreal m_devicePixelRatio = 1;
    int m_dotsPerMeterX = 0;
    int m_dotsPerMeterY = 0;
    QPoint m_offset;
    std::vector<std::pair<QString, QString>> m_texts;
    qsizetype m_rowBytes = 0; // bytes of pixels in a row, without the padding a row may have
    QByteArray m_bytes;
    std::vector<Band> m_bands;
};

}
