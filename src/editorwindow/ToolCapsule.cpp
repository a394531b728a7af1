/*
 * Lays out the editor's tool row and keeps it in step with the model. Clicks go to the model,
 * through chooseTool() or a direct call, and the handlers do not mark the buttons themselves. The
 * model's changed signal runs sync(), which copies the current tool, arrow style and colours back
 * into the controls. m_tools pairs each tool button with its tool, the Select button with none, so
 * a comparison with the model's tool decides which one is marked.
 */
#include "editorwindow/ToolCapsule.h"

#include "controls/IconButton.h"
#include "editor/EditorModel.h"
#include "editorwindow/ArrowToolButton.h"
#include "editorwindow/EditorAppearance.h"
#include "editorwindow/GlassCapsule.h"
#include "editorwindow/ToolButton.h"
#include "editorwindow/ToolColorButton.h"
#include "model/AnnotationKind.h"
#include "model/HexColor.h"
#include "model/QtConversions.h"

#include <QHBoxLayout>
#include <QPainter>

namespace pixoranda {

namespace {

class Separator final : public QWidget {
public:
    explicit Separator(QWidget* parent) : QWidget(parent) { setFixedSize(7, 18); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QColor color = EditorAppearance::secondaryLabelColor();
        color.setAlphaF(color.alphaF() * 0.25f);
        // A one-point line in the middle of the 7-point width, with 3 points clear on either side.
        QPainter(this).fillRect(QRect(3, 0, 1, 18), color);
    }
};

}

ToolCapsule::ToolCapsule(EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(1);
    // Ties the capsule's size to the row's size hint, so it follows when a button in the row
    // changes size.
    row->setSizeConstraint(QLayout::SetFixedSize);
    auto addTool = [&](std::optional<AnnotationKind> tool, const QString& symbol, const QString& label, const QString& letter) {
        auto* button = new ToolButton(symbol, label, letter, this);
        // The tool is captured by value because the connection outlives this call; a reference to
        // the parameter would dangle.
        connect(button, &QAbstractButton::clicked, this, [this, tool] { chooseTool(tool); });
        m_tools.push_back({ tool, button });
        row->addWidget(button);
    };
    // The arrow has a button of its own, with the straight or curved choice beside it.
    auto addArrow = [&] {
        m_arrow = new ArrowToolButton(this);
        // The arrow's main button is listed so that toolButtons() has it in its place, but sync()
        // skips this entry and marks the arrow through m_arrow.
        m_tools.push_back({ AnnotationKind::arrow, m_arrow->arrowButton() });
        connect(m_arrow, &ArrowToolButton::arrowClicked, this, [this] { chooseTool(AnnotationKind::arrow); });
        connect(m_arrow, &ArrowToolButton::styleChosen, this, [this](bool curved) {
            // The style is stored first, so it is already in force when the arrow becomes the
            // current tool. If the arrow is current already, chooseTool() merely syncs.
            m_model.setCurvedArrows(curved);
            chooseTool(AnnotationKind::arrow);
        });
        row->addWidget(m_arrow);
    };
    auto addKind = [&](AnnotationKind kind) {
        if (kind == AnnotationKind::arrow)
            return addArrow();
        addTool(kind, symbolName(kind), label(kind), shortcutKey(kind).toUpper());
    };

    addTool(std::nullopt, QStringLiteral("cursorarrow"), QStringLiteral("Select"), QStringLiteral("V"));
    for (const AnnotationKind kind : toolGroups()[0])
        addKind(kind);
    row->addWidget(new Separator(this));
    for (const AnnotationKind kind : toolGroups()[1])
        addKind(kind);
    // Adding an image is an action rather than a tool, so this button has no entry in m_tools and
    // sync() does not mark it. It takes the unselected ink once, here.
    m_addImage = new IconButton(QStringLiteral("photo.badge.plus"), QStringLiteral("Add Image…  I"), this);
    m_addImage->setAccessibleName(QStringLiteral("Add image"));
    m_addImage->setFixedSize(34, 30);
    m_addImage->setSymbolSize(ToolButton::symbolSide);
    m_addImage->setColor(ToolButton::ink(false));
    connect(m_addImage, &QAbstractButton::clicked, this, [this] { m_model.addImage(); });
    row->addWidget(m_addImage);
    row->addWidget(new Separator(this));
    m_color = new ToolColorButton(this);
    connect(m_color, &ToolColorButton::colorPicked, this, [this](AnnotationColor color) { m_model.pickColor(color); });
    connect(m_color, &ToolColorButton::customColorPicked, this,
        [this](const QColor& color) { m_model.pickCustomColor(Color { color.redF(), color.greenF(), color.blueF() }); });
    row->addWidget(m_color);

    connect(&model, &EditorModel::changed, this, &ToolCapsule::sync);
    // Uses m_arrow and m_color, so it has to run after the whole row is built.
    sync();
}

void ToolCapsule::chooseTool(std::optional<AnnotationKind> tool)
{
    // A click on the current tool changes nothing.
    if (m_model.tool() == tool) {
        // This path makes no change to the model, so the controls are brought back in line
        // directly.
        sync();
        return;
    }
    m_model.setTool(tool);
}

void ToolCapsule::sync()
{
    for (const ToolEntry& entry : m_tools)
        if (entry.button != m_arrow->arrowButton())
            entry.button->setSelected(m_model.tool() == entry.tool);
    m_arrow->setSelected(m_model.tool() == AnnotationKind::arrow);
    m_arrow->setCurved(m_model.curvedArrows());
    // Stays empty when the model has no custom colour or its hex text does not parse; the colour
    // button then shows the palette colour.
    std::optional<QColor> custom;
    if (const std::optional<QString>& hex = m_model.customColorHex())
        if (const std::optional<Color> color = fromHex(*hex))
            custom = toQt(*color);
    m_color->setColors(m_model.color(), custom, toQt(m_model.currentColor()));
}

void ToolCapsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    GlassCapsule::paint(painter, QRectF(rect()));
}

}
