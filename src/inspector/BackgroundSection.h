#pragma once
#include "controls/Popover.h"
#include "inspector/ModelSection.h"
#include "model/FrameStyle.h"

#include <QPointer>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace pixoranda {

class BackgroundImageChooser;
class BackgroundsPanel;
class MoreBackgroundsCell;
class SegmentedPicker;
class SwatchGrid;
class ToggleSwitch;

// The backdrop behind the shot: its switch, the note about canvas marks it hides while off, the
// kind, the recent swatches with "More backgrounds", padding, re-centring and auto balance. Every
// control assigns one whole style. The popover's open flag and the recents' version are the
// column's view state, shared with it.
class BackgroundSection final : public ModelSection {
    Q_OBJECT
public:
    struct ViewState {
        bool& showsAllBackgrounds;
        int& recentsVersion;
    };
    BackgroundSection(EditorModel& model, ViewState state, QWidget* parent);
    ~BackgroundSection() override;

    // Tests answer the open dialog in place of the desktop's.
    void setImageChooser(BackgroundImageChooser& chooser) { m_chooser = &chooser; }

    QLabel* hiddenMarksNote() const { return m_note; }
    SegmentedPicker* kindPicker() const { return m_kind; }
    SwatchGrid* swatches() const { return m_swatches; }
    MoreBackgroundsCell* moreCell() const { return m_more; }
    SegmentedPicker* paddingPicker() const { return m_padding; }
    QPushButton* centreButton() const { return m_centre; }
    QLabel* dragHint() const { return m_dragHint; }
    ToggleSwitch* autoBalance() const { return m_autoBalance; }
    // The open popover's content; none while it is closed.
    BackgroundsPanel* panel() const;
    Popover* popover() const { return m_popover; }
    void showAllBackgrounds();

protected:
    void refreshContent() override;

private:
    struct InlineKey {
        FrameStyle::Kind kind;
        bool custom;
        int version;
        friend bool operator==(const InlineKey&, const InlineKey&) = default;
    };
    struct ShownSwatches {
        std::vector<int> indexes;
        QString backdrop;
        int current;
        friend bool operator==(const ShownSwatches&, const ShownSwatches&) = default;
    };
    void changeStyle(const std::function<void(FrameStyle&)>& change);
    // The recents changed: the column's version goes up and the grids read them again.
    void recentsChanged();
    void choosePicture();
    void setPinned(bool pinned);

    ViewState m_state;
    BackgroundImageChooser* m_chooser;
    QWidget* m_noteRow;
    QLabel* m_note;
    SegmentedPicker* m_kind;
    SwatchGrid* m_swatches;
    MoreBackgroundsCell* m_more;
    SegmentedPicker* m_padding;
    QPushButton* m_centre;
    QLabel* m_dragHint;
    ToggleSwitch* m_autoBalance;
    QPointer<Popover> m_popover;
    bool m_repinning = false;
    std::optional<InlineKey> m_inlineKey;
    std::vector<int> m_inline;
    std::optional<ShownSwatches> m_shown;
};

}
