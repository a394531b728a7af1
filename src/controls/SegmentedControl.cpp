/*
 * Shows a row of checkable buttons on a rounded track and keeps at most one of them checked. The
 * buttons themselves hold the selection: each has its index in the titles as its group id, and
 * reading the selection means looking for the checked one. A click first goes through
 * showSelected, which settles the checked states, and is then reported with chosen.
 */
#include "controls/SegmentedControl.h"

#include "controls/InspectorLook.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>

namespace pixoranda {

namespace {

constexpr int controlHeight = 22;
constexpr int inset = 2;
constexpr int textPadding = 10;

// One segment: its title, on a white raised plate while chosen.
class Segment final : public QAbstractButton {
public:
    Segment(const QString& title, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setFont(InspectorLook::font(12));
    }

    // The height is 22 less the inset of 2 above and below, so 18, and the track's margins bring
    // it back to 22. The width is that of the title in its normal weight, so choosing a segment
    // does not resize it.
    QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(text()) + 2 * textPadding, controlHeight - 2 * inset); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side leaves room for the shadow, the same plate moved down by
        // half a pixel, which then ends at the widget's edge instead of being clipped.
        const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 30));
            painter.drawRoundedRect(plate.translated(0, 0.5), 5, 5);
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(plate, 5, 5);
        }
        QColor color = palette().color(QPalette::ButtonText);
        if (!isEnabled())
            color.setAlphaF(color.alphaF() * 0.4f);
        painter.setPen(color);
        painter.setFont(isChecked() ? InspectorLook::font(12, QFont::Medium) : font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The grey track behind the segments.
class Track final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(118, 118, 128, 31));
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }
};

}

SegmentedControl::SegmentedControl(const QStringList& titles, const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    setAccessibleName(name);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* track = new Track(this);
    outer->addWidget(track);
    auto* row = new QHBoxLayout(track);
    row->setContentsMargins(inset, inset, inset, inset);
    row->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new Segment(titles[i], track);
        row->addWidget(segment);
        m_group->addButton(segment, i);
    }
    // Not exclusive, so that no segment at all can be shown as well; clicks choose one.
    m_group->setExclusive(false);
    // By the time this runs the click has already toggled its button: clicking the chosen segment
    // has unchecked it, and clicking another has left two checked. showSelected puts both right
    // before chosen goes out, so selected() agrees with the index that listeners receive.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        showSelected(index);
        emit chosen(index);
    });
}

void SegmentedControl::showSelected(std::optional<int> index)
{
    const QSignalBlocker blocker(m_group);
    // An empty index, or one that matches no segment, unchecks them all. The index is tested
    // first, so an empty optional is never dereferenced.
    for (QAbstractButton* button : m_group->buttons())
        button->setChecked(index && m_group->id(button) == *index);
}

std::optional<int> SegmentedControl::selected() const
{
    // With none checked the loop falls through to nullopt, which is a normal state here.
    for (QAbstractButton* button : m_group->buttons())
        if (button->isChecked())
            return m_group->id(button);
    return std::nullopt;
}

int SegmentedControl::count() const { return int(m_group->buttons().size()); }

// Null for an index outside the titles, as the ids run from 0 to count() - 1.
QAbstractButton* SegmentedControl::segment(int index) const { return m_group->button(index); }

}
