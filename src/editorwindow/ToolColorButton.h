#pragma once
#include "controls/Popover.h"
#include "model/AnnotationColor.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <optional>

namespace pixoranda {

class ColorDotButton;
class ColorWellView;

// The colour at the end of the tool capsule: the current colour's dot (or the custom colour's), and
// on a click the palette popover: the seven quick colours, which pick and close, and a colour well
// for any colour, which picks and stays open.
class ToolColorButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToolColorButton(QWidget* parent = nullptr);

    // The palette colour shown (sky shows as blue) and the custom colour over it, when set.
    void setColors(AnnotationColor displayed, std::optional<QColor> custom, const QColor& current);
    AnnotationColor displayedColor() const { return m_displayed; }
    static AnnotationColor displayedColor(AnnotationColor color);

    // The palette while it is open.
    Popover* palette() const { return m_palette; }
    std::vector<ColorDotButton*> paletteDots() const;
    ColorWellView* paletteWell() const;

signals:
    void colorPicked(AnnotationColor color);
    void customColorPicked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void togglePalette();
    void syncPalette();

    AnnotationColor m_displayed = AnnotationColor::blue;
    std::optional<QColor> m_custom;
    QColor m_current;
    QPointer<Popover> m_palette;
};

}
