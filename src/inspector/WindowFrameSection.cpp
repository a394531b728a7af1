/*
 * Offers the window frame modes as a row of joined buttons of which one is checked. A click writes
 * the chosen mode into a copy of the model's style and hands that back; refreshContent goes the
 * other way and checks the button for the model's mode. Both directions rely on a button's group
 * id being its mode's integer value.
 */
#include "inspector/WindowFrameSection.h"

#include "editor/EditorModel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

namespace pixoranda {

namespace {

const QString info = QStringLiteral(
    "Makes every screenshot look like a clean app window.\n"
    "Auto: full-screen shots open as just the front window, and part of a window gets a window drawn around it.\n"
    "Always: adds the drawn window to any shot that isn't already a whole window.\n"
    "Off: leaves screenshots as taken.\n"
    "Why: framed shots look tidier when pasted into Slack, docs or slides.");

QString segmentTitle(WindowChrome::Mode mode)
{
    switch (mode) {
    case WindowChrome::Mode::automatic:
        return QStringLiteral("Auto");
    case WindowChrome::Mode::always:
        return QStringLiteral("Always");
    case WindowChrome::Mode::off:
        return QStringLiteral("Off");
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return {};
}

}

WindowFrameSection::WindowFrameSection(EditorModel& model, QWidget* parent)
    : ModelSection(model, { QStringLiteral("Window Frame"), QStringLiteral("macwindow"), false, info }, std::nullopt, parent)
    , m_segments(new QButtonGroup(this))
{
    auto* picker = new QWidget(this);
    picker->setAccessibleName(QStringLiteral("Window frame"));
    auto* row = new QHBoxLayout(picker);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const WindowChrome::Mode mode : WindowChrome::allModes) {
        auto* segment = new QPushButton(segmentTitle(mode), picker);
        segment->setCheckable(true);
        segment->setFocusPolicy(Qt::TabFocus);
        // The three share the card's width: a push button's own minimum would widen the column.
        segment->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(segment, 1);
        m_segments->addButton(segment, int(mode));
    }
    m_segments->setExclusive(true);
    content()->addWidget(picker);
    connect(m_segments, &QButtonGroup::idClicked, this, [this](int id) {
        // The style is read at the click, so changes made elsewhere since the last refresh
        // survive. The name model alone would mean the constructor's parameter, hence this->.
        FrameStyle style = this->model().style();
        style.setChromeMode(WindowChrome::Mode(id));
        this->model().setStyle(std::move(style));
    });
}

void WindowFrameSection::refreshContent()
{
    // button() gives null for an id the group doesn't hold; the check then stays where it was.
    QAbstractButton* selected = m_segments->button(int(model().style().chromeMode()));
    if (selected && !selected->isChecked()) {
        // Keeps the group's own toggle signals quiet. The exclusive group still unchecks the
        // previous button, since it does so by a direct call.
        const QSignalBlocker blocker(m_segments);
        selected->setChecked(true);
    }
}

}
