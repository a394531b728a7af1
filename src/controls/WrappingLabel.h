#pragma once
#include <QLabel>

namespace pixoranda {

// A word-wrapping label that remembers its heights. A layout asks a wrapping label for its height
// at a width many times while it settles (about fifteen times per label for a fresh inspector
// column), and QLabel lays the text out again for every question; the answers depend only on the
// text, the font, the margins and the width, so they are kept for every label of the process.
class WrappingLabel final : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;
    static constexpr std::size_t cacheLimit = 512;
};

}
