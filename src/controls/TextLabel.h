#pragma once
#include <QLabel>

namespace pixoranda {

// A label of one line that remembers its sizes. QLabel measures its text three times for its size
// hints (laying it out each time), and a fresh inspector column has some sixty labels; the answers
// depend only on the text, the font and the label's own spacing, so they are kept for every label
// of the process.
class TextLabel final : public QLabel {
    Q_OBJECT
public:
    explicit TextLabel(QWidget* parent = nullptr);
    explicit TextLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    static constexpr qsizetype cacheLimit = 512;
};

}
