/*
 * Shows the backgrounds of a style's kind and turns what the user does into signals, without
 * changing the model itself. The constructor builds the fixed frame and ends in `showStyle`, which
 * refills the grid and, when the kind differs from the one last built, has `buildCustomPart`
 * replace the controls below the divider. The pointers to those controls are null for kinds that
 * lack them, and `showStyle` goes by that when it passes colours on.
 */
#include "inspector/BackgroundsPanel.h"

#include "controls/HexColorField.h"
#include "controls/InspectorLook.h"
#include "controls/TextLabel.h"
#include "inspector/BackgroundChoices.h"
#include "inspector/ColorDialogWell.h"
#include "inspector/SwatchCell.h"
#include "inspector/SwatchGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pixoranda {

namespace {

// These two numbers let six columns fill the panel exactly: 308 less 14 on both sides leaves 280,
// which is 6 swatches of 40 and 5 gaps of 8.
constexpr int padding = 14;
constexpr int swatchSpacing = 8;

QString titleOf(FrameStyle::Kind kind)
{
    switch (kind) {
    case FrameStyle::Kind::color:
        return QStringLiteral("Colours");
    case FrameStyle::Kind::gradient:
        return QStringLiteral("Gradients");
    case FrameStyle::Kind::image:
        return QStringLiteral("Images");
    }
    return {};
}

Color opaque(const RGB& color) { return color.color(); }

// A well with its name before it.
QWidget* labelledWell(const QString& name, ColorDialogWell* well, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new TextLabel(name, box));
    well->setParent(box);
    row->addWidget(well);
    return box;
}

}

BackgroundsPanel::BackgroundsPanel(const FrameStyle& style, QWidget* parent)
    : QWidget(parent)
    , m_title(new TextLabel(this))
    , m_grid(new SwatchGrid(swatchSide, swatchSpacing, this))
    , m_custom(new QVBoxLayout)
{
    setFont(InspectorLook::font(13));
    setFixedWidth(panelWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(12);
    m_title->setFont(InspectorLook::font(13, QFont::DemiBold));
    stack->addWidget(m_title);
    stack->addWidget(m_grid);
    stack->addWidget(InspectorLook::divider(this));
    m_custom->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(m_custom);
    connect(m_grid, &SwatchGrid::chosen, this, &BackgroundsPanel::chosen);
    showStyle(style);
}

void BackgroundsPanel::showStyle(const FrameStyle& style)
{
    m_title->setText(titleOf(style.kind));
    m_grid->showChoices(style, BackgroundChoices::allIndexes(style));
    // `m_customKind` starts empty, which differs from any kind, so the first call builds too.
    // Building comes before the colours are set, as new fields start with a default colour.
    if (m_customKind != style.kind)
        buildCustomPart(style.kind);
    if (m_customColor)
        m_customColor->showColor(opaque(style.customColor));
    // `m_from` and `m_to` are set and cleared together, so one test serves both.
    if (m_from) {
        const auto [from, to] = BackgroundChoices::gradientEnds(style.customGradient);
        m_from->showColor(opaque(from));
        m_to->showColor(opaque(to));
    }
}

void BackgroundsPanel::buildCustomPart(FrameStyle::Kind kind)
{
    // `takeAt` hands over the layout item, which is deleted here at once. Its widget lives on
    // until the event loop gets to it, so it is hidden first. Deleting the gradient's wells also
    // closes a colour dialog they have open.
    while (QLayoutItem* item = m_custom->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Cleared before the new part is built: the old widgets are on their way out, and the new kind
    // fills in just its own pointers.
    m_customColor = nullptr;
    m_from = m_to = nullptr;
    m_chooseImage = nullptr;
    m_customKind = kind;
    switch (kind) {
    case FrameStyle::Kind::color:
        m_customColor = new HexColorField(QStringLiteral("Custom colour"), Color {}, this);
        m_custom->addWidget(m_customColor);
        connect(m_customColor, &HexColorField::colorPicked, this, &BackgroundsPanel::customColorPicked);
        return;
    case FrameStyle::Kind::gradient: {
        auto* wells = new QWidget(this);
        auto* row = new QHBoxLayout(wells);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        m_from = new ColorDialogWell(QStringLiteral("From"), Color {}, wells);
        m_to = new ColorDialogWell(QStringLiteral("To"), Color {}, wells);
        row->addWidget(labelledWell(QStringLiteral("From"), m_from, wells));
        row->addWidget(labelledWell(QStringLiteral("To"), m_to, wells));
        row->addStretch(1);
        m_custom->addWidget(wells);
        // Runs once both wells exist, since either one closes the other's dialog: end 0 reaches 1
        // - 0 = 1, and end 1 reaches 0.
        for (const int end : { 0, 1 }) {
            ColorDialogWell* well = this->well(end);
            connect(well, &ColorDialogWell::colorPicked, this, [this, end](const Color& color) { emit gradientColorPicked(end, color); });
            connect(well, &ColorDialogWell::dialogOpening, this, [this, end] {
                this->well(1 - end)->closeDialog(); // one dialog at a time
                emit colorDialogOpening();
            });
            connect(well, &ColorDialogWell::dialogClosed, this, &BackgroundsPanel::colorDialogClosed);
        }
        return;
    }
    case FrameStyle::Kind::image:
        m_chooseImage = new QPushButton(QStringLiteral("Choose Image…"), this);
        m_chooseImage->setFocusPolicy(Qt::TabFocus);
        m_custom->addWidget(m_chooseImage, 0, Qt::AlignLeft);
        connect(m_chooseImage, &QPushButton::clicked, this, &BackgroundsPanel::choosePictureClicked);
        return;
    }
}

}
