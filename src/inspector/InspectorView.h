#pragma once
#include "inspector/SectionReveal.h"

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>
#include <vector>

class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;

namespace pixoranda {

class EditorModel;
class OverlayScrollBar;
class ReduceMotion;
class SectionView;
class TextInspector;

// The editor's right-hand column: a scrolling list of sections over a fixed footer. It shows one
// EditorModel and keeps only view state. On each change of the model the sections show the new
// values in place; the list is built again only when its structure changes (text editing, the
// selected mark, the screenshot's selection, the device section's variant). A section whose
// switch turns on is scrolled into view a moment later, after the layout has settled.
class InspectorView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 264;
    static constexpr int revealDelayMs = 80;
    static constexpr int scrollDurationMs = 300;

    // Reduce Motion from the desktop.
    explicit InspectorView(EditorModel& model, QWidget* parent = nullptr);
    InspectorView(EditorModel& model, const ReduceMotion& reduceMotion, QWidget* parent = nullptr);
    ~InspectorView() override;

    // View state shared with the sections.
    bool showsAllBackgrounds = false;
    int recentsVersion = 0;

    // The titles of the sections in the list, top to bottom ("TextInspector" alone while text is
    // being edited).
    QStringList sectionIDs() const;
    SectionView* section(const QString& id) const;
    TextInspector* textInspector() const { return m_textInspector; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // Each section's frame in the viewport's coordinates (0 is the visible top), as laid out now.
    QHash<QString, QRectF> sectionFrames() const;
    double viewportHeight() const;
    bool reduceMotion() const;

    // Scrolls the section into view 80 ms from now (dropped with the column).
    void reveal(const QString& id);
    void scrollIntoView(const QString& id);

signals:
    // A section asked to be shown; for tests and the window's own bookkeeping.
    void revealRequested(const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Entry {
        SectionView* view;
        RevealsWhenOn reveal;
        QString key; // what the section was made for; another key makes it again
    };
    struct Structure {
        bool textActive = false;
        std::optional<QUuid> selectedID;
        int selectedKind = -1;
        bool lensZoomRow = false; // the Selection section swaps a lens's Placement row for Zoom
        bool shotSelected = false;
        std::optional<QString> layerPicture;
        friend bool operator==(const Structure&, const Structure&) = default;
    };
    Structure structure() const;
    void modelChanged();
    void rebuild();
    void layOutAtOnce();

    EditorModel& m_model;
    const ReduceMotion& m_reduceMotion;
    QScrollArea* m_scroll;
    OverlayScrollBar* m_scroller;
    QWidget* m_content;
    QVBoxLayout* m_list;
    // The sections every column shows, under those that come and go with the selection: one
    // opaque widget, so that a selection section of another height moves them as one picture
    // instead of painting them all again. (Qt copies the pixels of an opaque widget that moves and
    // keeps its size, and of no other.)
    QWidget* m_standing;
    QVBoxLayout* m_standingList;
    QLabel* m_footer;
    TextInspector* m_textInspector = nullptr;
    std::vector<Entry> m_entries;
    // Sections shown before, hidden, the oldest first.
    std::vector<Entry> m_resting;
    static constexpr std::size_t restingLimit = 12;
    std::optional<Structure> m_structure;
    QPointer<QPropertyAnimation> m_animation;
};

}
