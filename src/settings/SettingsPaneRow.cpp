/*
 * Paints a sidebar row from its selected and reminder flags and describes it to screen readers.
 * The setters ignore an unchanged value, otherwise they store it and schedule a repaint; a change
 * of selection is also announced. The accessible interface keeps no copy of the state but reads
 * the row whenever it is asked, and its press action goes through click() like a mouse press.
 */
#include "settings/SettingsPaneRow.h"

#include "platform/SymbolIcons.h"
#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace pixoranda {

namespace {

constexpr double rowHeight = 30;
constexpr double padding = 9;
constexpr double iconFrame = 18;
constexpr double iconSide = 13; // a 12-point semibold symbol
constexpr double spacing = 8;
constexpr double dotSide = 7;

// A pressable button that also reports whether it is the selected pane.
class PaneRowAccessible final : public QAccessibleWidget {
public:
    explicit PaneRowAccessible(SettingsPaneRow* row)
        : QAccessibleWidget(row, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return row()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = row()->isSelected();
        return state;
    }
    QStringList actionNames() const override { return { pressAction() }; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            row()->click();
    }

private:
    SettingsPaneRow* row() const { return static_cast<SettingsPaneRow*>(widget()); }
};

QAccessibleInterface* paneRowAccessible(const QString& className, QObject* object)
{
    // Qt asks with the meta-object's class name, which includes the namespace. Null for other
    // classes lets Qt go on to its other factories.
    if (className == QLatin1String("pixoranda::SettingsPaneRow") && object && object->isWidgetType())
        return new PaneRowAccessible(static_cast<SettingsPaneRow*>(object));
    return nullptr;
}

}

SettingsPaneRow::SettingsPaneRow(const QString& title, const QString& symbol, std::optional<QColor> tint, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_tint(tint)
{
    // The static's initialiser runs once, with the first row, however many rows follow.
    static const bool installed = [] {
        QAccessible::installFactory(paneRowAccessible);
        return true;
    }();
    (void)installed;
    setText(title);
    // Reached with Tab; a click chooses the pane without leaving a focus ring on the row.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(int(rowHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsPaneRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    // Here the flag names what changed, not its new value. A reader fetches that from state(), so
    // m_selected has to be set before the event goes out.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void SettingsPaneRow::setShowsReminder(bool reminder)
{
    if (m_reminder == reminder)
        return;
    m_reminder = reminder;
    update();
}

QSize SettingsPaneRow::sizeHint() const { return { 204, int(rowHeight) }; }

void SettingsPaneRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    if (m_selected)
        painter.fillPath(continuousRoundedRect(frame, 10), withOpacity(brandInk(), 0.09));
    if (hasFocus())
        strokeInside(painter, frame, 10, withOpacity(brandBlue(), 0.7), 2);

    const QRectF icon(padding, (frame.height() - iconFrame) / 2, iconFrame, iconFrame);
    painter.setOpacity(m_selected ? 1 : 0.75);
    // Shrinks the 18-unit frame by (18 - 13) / 2 = 2.5 on each side, which keeps the symbol
    // centred in it.
    SymbolIcons::paint(painter, icon.adjusted((iconFrame - iconSide) / 2, (iconFrame - iconSide) / 2,
                                    -(iconFrame - iconSide) / 2, -(iconFrame - iconSide) / 2),
        m_symbol, m_tint.value_or(brandInk()));
    painter.setOpacity(1);

    const double dotSpace = m_reminder ? dotSide + spacing : 0;
    // In a row 204 wide the icon ends at 27 and the title runs from 35 for 160. With a reminder it
    // gives up 15 and ends at 180, 8 short of the dot at 188.
    const QRectF title(icon.right() + spacing, 0, frame.width() - icon.right() - spacing - padding - dotSpace, frame.height());
    painter.setFont(brandFont(13, m_selected ? QFont::DemiBold : QFont::Medium));
    painter.setPen(brandInk());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (m_reminder) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(brandYellow());
        painter.drawEllipse(QRectF(frame.width() - padding - dotSide, (frame.height() - dotSide) / 2, dotSide, dotSide));
    }
}

}
