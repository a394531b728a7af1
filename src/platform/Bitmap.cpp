#include "platform/Bitmap.h"

#include <sys/mman.h>

#include <cstdint>
#include <limits>

namespace pixoranda {

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;
// Below this the allocator's own memory is as quick, and a mapping of its own would waste a page.
constexpr std::int64_t mappedFrom = std::int64_t(8) << 20;

struct Mapping {
    void* base;
    std::size_t length;
};

void unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->base, mapping->length);
    delete mapping;
}

QImage ordinaryBitmap(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

}

QImage newBitmap(QSize size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    const std::int64_t bytesPerLine = std::int64_t(size.width()) * 4;
    const std::int64_t bytes = bytesPerLine * size.height();
    if (bytes > std::numeric_limits<int>::max())
        return {};
    if (bytes < mappedFrom)
        return ordinaryBitmap(size);

    // One huge page extra, so the buffer can start on a huge-page boundary.
    const std::size_t length = std::size_t(bytes) + hugePage;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return ordinaryBitmap(size);
    const auto start = (reinterpret_cast<std::uintptr_t>(base) + hugePage - 1) & ~(hugePage - 1);
    madvise(reinterpret_cast<void*>(start), std::size_t(bytes), MADV_HUGEPAGE);
    auto* mapping = new Mapping { base, length };
    QImage image(reinterpret_cast<uchar*>(start), size.width(), size.height(), qsizetype(bytesPerLine),
        QImage::Format_ARGB32_Premultiplied, unmap, mapping);
    if (image.isNull()) {
        unmap(mapping);
        return ordinaryBitmap(size);
    }
    return image;
}

}
