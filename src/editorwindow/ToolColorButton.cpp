/*
 * Shows the annotation colour as a dot and offers a popover to change it. Picks leave as the
 * colorPicked and customColorPicked signals and do not alter the button's own fields; the owner
 * answers with setColors(), which refreshes the dot and, while the palette is there, its checked
 * dot and colour well. The popover is built on the opening click and held by a QPointer, which
 * turns null once the popover is destroyed, so the palette functions test it first.
 */
#include "editorwindow/ToolColorButton.h"

#include "controls/CapsuleShape.h"
#include "controls/ColorDot.h"
#include "controls/ColorWellView.h"
#include "controls/Popover.h"
#include "model/AnnotationColor.h"
#include "model/QtConversions.h"

#include <QHBoxLayout>
#include <QPainter>

namespace pixoranda {

namespace {

QString caseName(AnnotationColor color)
{
    // Passing the length avoids relying on a terminating null.
    return QString::fromLatin1(rawValue(color).data(), qsizetype(rawValue(color).size()));
}

class PaletteDivider final : public QWidget {
public:
    explicit PaletteDivider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 22); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 38)); }
};

}

ToolColorButton::ToolColorButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(38, 30);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("Colour"));
    connect(this, &QAbstractButton::clicked, this, &ToolColorButton::togglePalette);
    setColors(AnnotationColor::blue, std::nullopt, ColorDot::fill(AnnotationColor::blue));
}

AnnotationColor ToolColorButton::displayedColor(AnnotationColor color)
{
    // A sky annotation therefore checks the blue dot in the palette and reads as blue in the
    // accessible name.
    return color == AnnotationColor::sky ? AnnotationColor::blue : color;
}

void ToolColorButton::setColors(AnnotationColor displayed, std::optional<QColor> custom, const QColor& current)
{
    m_displayed = displayedColor(displayed);
    m_custom = custom;
    m_current = current;
    setAccessibleName(QStringLiteral("Annotation colour: ") + caseName(m_displayed).toLower());
    syncPalette();
    update();
}

std::vector<ColorDotButton*> ToolColorButton::paletteDots() const
{
    std::vector<ColorDotButton*> dots;
    if (m_palette)
        for (ColorDotButton* dot : m_palette->findChildren<ColorDotButton*>())
            dots.push_back(dot);
    return dots;
}

ColorWellView* ToolColorButton::paletteWell() const { return m_palette ? m_palette->findChild<ColorWellView*>() : nullptr; }

void ToolColorButton::togglePalette()
{
    // A click while the palette exists closes it instead of building a second one.
    if (m_palette) {
        m_palette->close();
        return;
    }
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    for (const AnnotationColor color : quickPalette) {
        auto* dot = new ColorDotButton(color, 22, content);
        connect(dot, &QAbstractButton::clicked, this, [this, color] {
            emit colorPicked(color);
            // Receivers of the signal may have closed the palette by now, so the pointer is tested
            // after the emit.
            if (m_palette)
                m_palette->close();
        });
        row->addWidget(dot);
    }
    row->addWidget(new PaletteDivider(content));
    auto* well = new ColorWellView(fromQt(m_current), content);
    well->setFixedSize(44, 24);
    well->setToolTip(QStringLiteral("Any colour"));
    connect(well, &ColorWellView::colorChosen, this, [this](const Color& color) { emit customColorPicked(toQt(color)); });
    row->addWidget(well);
    m_palette = new Popover(content, *this);
    // Has to follow the assignment of m_palette, since syncPalette() returns at once without it,
    // and to come before present() so that the palette opens with the right dot checked.
    syncPalette();
    m_palette->present();
}

void ToolColorButton::syncPalette()
{
    if (!m_palette)
        return;
    // A custom colour unchecks every dot, even one of the same colour, and is shown by the well
    // instead.
    for (ColorDotButton* dot : paletteDots())
        dot->setChecked(!m_custom && dot->color() == m_displayed);
    if (ColorWellView* well = paletteWell())
        well->setColor(fromQt(m_current));
}

bool ToolColorButton::hitButton(const QPoint& position) const { return capsuleContains(rect(), position); }

void ToolColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPointF centre = QRectF(rect()).center();
    if (m_custom)
        CustomColorDot::paint(painter, centre, 18, *m_custom);
    else
        ColorDot::paint(painter, centre, 18, m_displayed, false);
}

}
