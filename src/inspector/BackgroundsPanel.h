#pragma once
#include "model/Color.h"
#include "model/FrameStyle.h"

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pixoranda {

class ColorDialogWell;
class HexColorField;
class SwatchGrid;

// The content of the "More backgrounds" popover: every choice of the style's kind in six columns
// of 40 points, then the user's own: a hex field for a colour, the From and To wells of a gradient,
// or "Choose Image…". It shows a style and reports what the user picks; the section applies it.
class BackgroundsPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 308;
    static constexpr int swatchSide = 40;

    explicit BackgroundsPanel(const FrameStyle& style, QWidget* parent = nullptr);

    void showStyle(const FrameStyle& style);
    QLabel* title() const { return m_title; }
    SwatchGrid* grid() const { return m_grid; }
    HexColorField* customColor() const { return m_customColor; }
    ColorDialogWell* well(int end) const { return end == 0 ? m_from : m_to; }
    QPushButton* chooseImage() const { return m_chooseImage; }

signals:
    void chosen(int index);
    void customColorPicked(const Color& color);
    void gradientColorPicked(int end, const Color& color);
    void choosePictureClicked();
    // A colour dialog of the gradient is about to open, or closed.
    void colorDialogOpening();
    void colorDialogClosed();

private:
    void buildCustomPart(FrameStyle::Kind kind);

    QLabel* m_title;
    SwatchGrid* m_grid;
    QVBoxLayout* m_custom;
    std::optional<FrameStyle::Kind> m_customKind;
    HexColorField* m_customColor = nullptr;
    ColorDialogWell* m_from = nullptr;
    ColorDialogWell* m_to = nullptr;
    QPushButton* m_chooseImage = nullptr;
};

}
