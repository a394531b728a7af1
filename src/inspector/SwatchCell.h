#pragma once
#include "model/FrameStyle.h"

#include <QAbstractButton>
#include <QImage>

namespace pixoranda {

// One backdrop choice of the Background section's grids: the swatch of its style in a rounded
// square, a hairline border, and a blue ring 3 points outside it while it is the chosen one. The
// widget is the ring's size: the swatch sits `ringInset` points inside it.
class SwatchCell final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int ringInset = 3;

    // `swatchSide`: the swatch's side in points; none lets the grid choose it (square).
    SwatchCell(const FrameStyle& style, int index, std::optional<int> swatchSide, QWidget* parent = nullptr);

    // Shows another choice in place: the grid keeps its cells and changes what they show.
    void setChoice(const FrameStyle& style, int index);
    int index() const { return m_index; }
    const QString& key() const { return m_key; }
    const QImage& image() const { return m_image; }
    bool ringed() const { return m_ringed; }
    void setRinged(bool ringed);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintFace(QPainter& painter) const;

    int m_index;
    std::optional<int> m_side;
    QString m_key;
    QImage m_image;
    bool m_ringed = false;
    // The swatch and its hairline as last painted: a cell painted again (its grid moved or
    // uncovered) copies it instead of filling a scaled picture into a rounded square.
    QImage m_face;
    QString m_faceKey;
};

// The last cell of the inline grid: a white square with an ellipsis that opens every choice.
class MoreBackgroundsCell final : public QAbstractButton {
    Q_OBJECT
public:
    explicit MoreBackgroundsCell(QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}
