/*
 * Joins an arrow button and a narrow chevron in a row and paints one capsule behind both. A click
 * on the arrow is passed on as `arrowClicked`; the chevron pops up a menu whose two actions emit
 * `styleChosen`. A choice there leaves the arrow's symbol as it is: `setCurved` changes symbol,
 * tooltip and check mark together, and `setSelected` hands the selection to both buttons.
 */
#include "editorwindow/ArrowToolButton.h"

#include "editorwindow/EditorAppearance.h"
#include "editorwindow/ToolButton.h"
#include "platform/SymbolIcons.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

namespace pixoranda {

namespace {

const QString straightSymbol = QStringLiteral("arrow.up.right");
const QString curvedSymbol = QStringLiteral("arrow.turn.up.right");

QIcon symbolIcon(const QString& symbol)
{
    QIcon icon;
    // A pixmap for each device pixel ratio lets QIcon take the one that suits the screen; the
    // label colour is the one at the time of the call.
    for (const double ratio : { 1.0, 2.0 })
        icon.addPixmap(SymbolIcons::pixmap(symbol, 16, ratio, EditorAppearance::labelColor()));
    return icon;
}

// The chevron that opens the style menu, without a look of its own.
class ChevronButton final : public QAbstractButton {
public:
    explicit ChevronButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(12, 30);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(QStringLiteral("Arrow style"));
        setToolTip(QStringLiteral("Arrow style"));
    }
    // Read only when painting: whoever sets it must also call `update()`.
    bool selected = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SymbolIcons::paint(painter, QRectF(2, 11, 8, 8), QStringLiteral("chevron.down"), ToolButton::ink(selected));
    }
};

}

ArrowToolButton::ArrowToolButton(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 2, 0);
    row->setSpacing(0);
    m_arrow = new ToolButton(straightSymbol, QStringLiteral("Arrow"), QStringLiteral("A"), this);
    m_arrow->m_paintsCapsule = false;
    m_arrow->setFixedSize(30, 30);
    row->addWidget(m_arrow);
    m_style = new ChevronButton(this);
    row->addWidget(m_style);
    connect(m_arrow, &QAbstractButton::clicked, this, &ArrowToolButton::arrowClicked);

    m_menu = new QMenu(this);
    m_menu->setTitle(QStringLiteral("Arrow style"));
    auto* group = new QActionGroup(m_menu);
    // Checking one action unchecks the other, so `setCurved` only has to check the current one.
    group->setExclusive(true);
    m_straight = m_menu->addAction(symbolIcon(straightSymbol), QStringLiteral("Straight"));
    m_curved = m_menu->addAction(symbolIcon(curvedSymbol), QStringLiteral("Curved"));
    for (QAction* action : { m_straight, m_curved }) {
        action->setCheckable(true);
        group->addAction(action);
    }
    m_straight->setChecked(true);
    // `triggered` comes from a choice in the menu, not from `setChecked`, so `setCurved` does not
    // come back as `styleChosen`.
    connect(m_straight, &QAction::triggered, this, [this] { emit styleChosen(false); });
    connect(m_curved, &QAction::triggered, this, [this] { emit styleChosen(true); });
    connect(m_style, &QAbstractButton::clicked, this, [this] { m_menu->popup(m_style->mapToGlobal(QPoint(0, m_style->height()))); });
}

void ArrowToolButton::setSelected(bool selected)
{
    m_selected = selected;
    m_arrow->setSelected(selected);
    // The constructor puts a ChevronButton here, so the cast holds.
    static_cast<ChevronButton*>(m_style)->selected = selected;
    update();
    m_style->update();
}

void ArrowToolButton::setCurved(bool curved)
{
    m_arrow->setSymbol(curved ? curvedSymbol : straightSymbol);
    m_arrow->setToolTip(curved ? QStringLiteral("Curved Arrow  A") : QStringLiteral("Arrow  A"));
    m_arrow->setAccessibleName(curved ? QStringLiteral("Curved arrow") : QStringLiteral("Arrow"));
    (curved ? m_curved : m_straight)->setChecked(true);
}

void ArrowToolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Either button held down counts as a press of the whole capsule.
    ToolButton::paintCapsule(painter, QRectF(rect()), m_selected, m_arrow->isDown() || m_style->isDown());
}

}
