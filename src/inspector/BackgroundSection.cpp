/*
 * Lays out the background controls and keeps them in step with the model. A control's signal
 * changes the model, and `refreshContent` brings the model's state back into the widgets. Picking
 * a swatch, colour or picture also raises the shared recents version, which makes the cached
 * inline order be read again. The popover with the full grid is made on demand and held by a
 * guarded pointer, so code here tests `m_popover` before using it. While a gradient's colour
 * dialog is open the popover changes its window type, and `m_repinning` keeps that from counting
 * as a close.
 */
#include "inspector/BackgroundSection.h"

#include "controls/InspectorLook.h"
#include "controls/Popover.h"
#include "controls/TextLabel.h"
#include "controls/ToggleSwitch.h"
#include "editor/EditorModel.h"
#include "inspector/BackgroundChoices.h"
#include "inspector/BackgroundImageChooser.h"
#include "inspector/BackgroundsPanel.h"
#include "inspector/SegmentedPicker.h"
#include "inspector/SwatchCell.h"
#include "inspector/SwatchGrid.h"
#include "inspector/SwatchImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace pixoranda {

namespace {

ModelSection::Binding backgroundSwitch()
{
    return { [](const EditorModel& model) { return model.style().backgroundOn; },
        [](EditorModel& model, bool on) {
            // Starts from the model's current style, so switching the backdrop off keeps its kind,
            // choices and padding.
            FrameStyle style = model.style();
            style.backgroundOn = on;
            model.setStyle(std::move(style));
        } };
}

constexpr int inlineSpacing = 7;

QString paddingTitle(FrameStyle::Padding padding)
{
    // The raw value must not be empty, as `front` needs a character. A value of "small" would show
    // as S.
    const std::string_view raw = rawValue(padding);
    return QString(QChar::fromLatin1(raw.front())).toUpper();
}

std::vector<SegmentedPicker::Segment> paddingSegments()
{
    std::vector<SegmentedPicker::Segment> segments;
    // The enumerator's number serves as the segment's id, and the `chosen` handler casts it back
    // to a padding.
    for (const FrameStyle::Padding padding : FrameStyle::allPaddings)
        segments.push_back({ int(padding), paddingTitle(padding) });
    return segments;
}

}

// The initialisers run in the order the members are declared and rely on it: `m_noteRow` has to
// exist before `m_note` takes it as its parent. `state` holds references, so the flag and the
// counter behind it must outlive the section, whose destructor can still write to the flag.
BackgroundSection::BackgroundSection(EditorModel& model, ViewState state, QWidget* parent)
    : ModelSection(model, { QStringLiteral("Background"), QStringLiteral("photo"), true, {} }, backgroundSwitch(), parent)
    , m_state(state)
    , m_chooser(&BackgroundImageChooser::shared())
    , m_noteRow(new QWidget(this))
    , m_note(InspectorLook::hintLabel(QString(), m_noteRow))
    , m_kind(new SegmentedPicker(QStringLiteral("Background style"),
          { { int(FrameStyle::Kind::color), QStringLiteral("Colour") }, { int(FrameStyle::Kind::gradient), QStringLiteral("Gradient") },
              { int(FrameStyle::Kind::image), QStringLiteral("Image") } },
          this))
    , m_swatches(new SwatchGrid(std::nullopt, inlineSpacing, this))
    , m_more(new MoreBackgroundsCell(this))
    , m_padding(new SegmentedPicker(QStringLiteral("Padding"), paddingSegments(), this))
    , m_centre(InspectorLook::smallButton(QStringLiteral("Centre screenshot"), this))
    , m_dragHint(InspectorLook::hintLabel(QStringLiteral("With Select, drag an empty part of the screenshot to move it."), this))
    , m_autoBalance(new ToggleSwitch(QStringLiteral("Auto balance"), this))
{
    content()->setAlignment(Qt::AlignTop);

    auto* note = new QHBoxLayout(m_noteRow);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(4);
    note->addWidget(InspectorLook::symbolLabel(QStringLiteral("eye.slash"), 12, m_noteRow), 0, Qt::AlignTop);
    note->addWidget(m_note, 1);
    content()->addWidget(m_noteRow);

    content()->addWidget(m_kind);
    m_swatches->setTrailing(m_more);
    content()->addWidget(m_swatches);
    content()->addWidget(InspectorLook::divider(this));

    auto* paddingRow = new QHBoxLayout;
    paddingRow->addWidget(new TextLabel(QStringLiteral("Padding"), this));
    paddingRow->addStretch(1);
    paddingRow->addWidget(m_padding);
    content()->addLayout(paddingRow);

    content()->addWidget(m_centre, 0, Qt::AlignLeft);
    content()->addWidget(m_dragHint);
    content()->addWidget(InspectorLook::divider(this));

    auto* balanceRow = new QWidget(this);
    balanceRow->setToolTip(QStringLiteral("Trims uneven plain margins so the content sits centred"));
    auto* balance = new QHBoxLayout(balanceRow);
    balance->setContentsMargins(0, 0, 0, 0);
    balance->addWidget(new TextLabel(QStringLiteral("Auto balance"), balanceRow), 1);
    m_autoBalance->setParent(balanceRow);
    m_autoBalance->setToolTip(balanceRow->toolTip());
    balance->addWidget(m_autoBalance);
    content()->addWidget(balanceRow);

    connect(m_kind, &SegmentedPicker::chosen, this, [this](int id) { changeStyle([id](FrameStyle& s) { s.kind = FrameStyle::Kind(id); }); });
    connect(m_padding, &SegmentedPicker::chosen, this,
        [this](int id) { changeStyle([id](FrameStyle& s) { s.padding = FrameStyle::Padding(id); }); });
    connect(m_autoBalance, &ToggleSwitch::toggled, this, [this](bool on) { changeStyle([on](FrameStyle& s) { s.autoBalance = on; }); });
    connect(m_centre, &QPushButton::clicked, this, [this] { this->model().recenterShot(); });
    connect(m_swatches, &SwatchGrid::chosen, this, [this](int index) {
        BackgroundChoices::select(this->model(), index);
        recentsChanged();
    });
    connect(m_more, &MoreBackgroundsCell::clicked, this, &BackgroundSection::showAllBackgrounds);
}

BackgroundSection::~BackgroundSection()
{
    // The popover is cut off from a section that is being torn down, so its closed handler no
    // longer runs and the flag is reset here instead.
    if (m_popover) {
        m_state.showsAllBackgrounds = false;
        m_popover->disconnect(this);
    }
}

// The cast holds because `showAllBackgrounds` makes the popover with a BackgroundsPanel as its
// content.
BackgroundsPanel* BackgroundSection::panel() const { return m_popover ? static_cast<BackgroundsPanel*>(m_popover->content()) : nullptr; }

void BackgroundSection::changeStyle(const std::function<void(FrameStyle&)>& change)
{
    FrameStyle style = model().style();
    change(style);
    model().setStyle(std::move(style));
}

void BackgroundSection::recentsChanged()
{
    // Raised before the refresh, which compares it with the version in `m_inlineKey`: going from 4
    // to 5 makes the keys differ, and the order is read again.
    ++m_state.recentsVersion;
    refreshContent();
}

void BackgroundSection::showAllBackgrounds()
{
    if (m_popover)
        return;
    m_state.showsAllBackgrounds = true;
    auto* panel = new BackgroundsPanel(model().style());
    m_popover = new Popover(panel, *m_more);
    connect(m_popover, &Popover::closed, this, [this] {
        // Changing the window flags hides the popover for a moment, which must not be taken for a
        // close.
        if (m_repinning)
            return;
        m_state.showsAllBackgrounds = false;
        if (m_popover)
            m_popover->close(); // hidden by the window system: gone for good
    });
    connect(panel, &BackgroundsPanel::chosen, this, [this](int index) {
        BackgroundChoices::select(model(), index);
        recentsChanged();
    });
    connect(panel, &BackgroundsPanel::customColorPicked, this, [this](const Color& color) {
        BackgroundChoices::setCustomColor(model(), color);
        recentsChanged();
    });
    connect(panel, &BackgroundsPanel::gradientColorPicked, this, [this](int end, const Color& color) {
        BackgroundChoices::setCustomGradientColor(model(), end, color);
        recentsChanged();
    });
    connect(panel, &BackgroundsPanel::choosePictureClicked, this, &BackgroundSection::choosePicture);
    connect(panel, &BackgroundsPanel::colorDialogOpening, this, [this] { setPinned(true); });
    connect(panel, &BackgroundsPanel::colorDialogClosed, this, [this] { setPinned(false); });
    m_popover->present();
}

// A popup closes at any click outside it, which would take the colour dialog's first click and
// close the dialog with it. While a dialog is open the popover is an ordinary tool window instead.
void BackgroundSection::setPinned(bool pinned)
{
    if (!m_popover)
        return;
    const Qt::WindowType kind = pinned ? Qt::Tool : Qt::Popup;
    if (m_popover->windowType() == kind)
        return;
    // Taken before the flags change, since `setWindowFlags` hides the window and can lose its
    // place. The place is then restored and the window shown again.
    const QRect geometry = m_popover->geometry();
    m_repinning = true;
    m_popover->setWindowFlags(kind | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    m_popover->setGeometry(geometry);
    m_popover->show();
    m_repinning = false;
}

void BackgroundSection::choosePicture()
{
    // The popup would swallow the dialog's clicks.
    if (m_popover)
        m_popover->hide();
    // Waits for the user's answer. A cancel, or a file that does not load as a picture, leaves the
    // style and the recents alone.
    const std::optional<QString> path = m_chooser->choosePicture(window());
    if (path && BackgroundChoices::choosePicture(model(), *path))
        recentsChanged();
}

void BackgroundSection::refreshContent()
{
    const FrameStyle& style = model().style();
    const int hidden = model().canvasMarkCount();
    m_noteRow->setVisible(hidden >= 1);
    if (hidden >= 1)
        m_note->setText(BackgroundChoices::hiddenMarksNote(hidden));
    m_kind->showSelected(int(style.kind));

    // The inline order is cached by kind, custom offer and recents version, so a change of
    // padding, say, leaves the swatches where they are. A first picture alters the custom part
    // even before the version rises, so its entry among the recents has to be in place by then.
    const InlineKey key { style.kind, BackgroundChoices::offersCustom(style), m_state.recentsVersion };
    if (key != m_inlineKey) {
        m_inlineKey = key;
        m_inline = BackgroundChoices::inlineIndexes(style, model().preferences());
    }
    // The backdrop key is taken with the indexes at 0, so moving the selection from 2 to 5 changes
    // `current` and not the key. A difference in any of the three parts fills the grid again.
    ShownSwatches shown { m_inline, SwatchCache::key(BackgroundChoices::swatchStyle(style, 0)), BackgroundChoices::currentIndex(style) };
    if (shown != m_shown) {
        m_swatches->showChoices(style, m_inline);
        m_shown = std::move(shown);
    }
    if (BackgroundsPanel* open = panel())
        open->showStyle(style);

    m_padding->showSelected(int(style.padding));
    const Size& offset = model().shotOffset();
    // An offset on either axis counts as moved. The button and the hint swap places, so one of
    // them shows at a time.
    const bool moved = offset.width != 0 || offset.height != 0;
    m_centre->setVisible(moved);
    m_dragHint->setVisible(!moved);
    if (m_autoBalance->isChecked() != style.autoBalance) {
        // Setting the switch would send `toggled`, and its handler would write the style again
        // from inside a refresh.
        const QSignalBlocker blocker(m_autoBalance);
        m_autoBalance->setChecked(style.autoBalance);
    }
}

}
