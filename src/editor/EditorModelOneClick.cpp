// One-click marks: a click draws the current tool's mark around exactly the interface element
// under it, drops the next step number, or places a magnifier.
#include "editor/EditorModel.h"

#include "model/CaptureRects.h"

#include <algorithm>

namespace pixoranda {

namespace {

// Frames are fractions of the shot's size, so this is a share and not a distance: 2 points across
// a shot 1000 points wide.
constexpr double sameFrameTolerance = 0.002;

// The first field that is present wins, even if its text is empty; the role name is the fallback
// when all three are missing.
QString elementLabel(const UIElementSnapshot& element)
{
    if (element.title)
        return *element.title;
    if (element.elementDescription)
        return *element.elementDescription;
    if (element.value)
        return *element.value;
    return element.roleName();
}

bool takesWeight(AnnotationKind kind)
{
    return kind == AnnotationKind::arrow || kind == AnnotationKind::box || kind == AnnotationKind::circle
        || kind == AnnotationKind::pencil;
}

}

// The space comes from m_activeSpace, not from the caller, so the frame must be in unit fractions
// of that space.
Annotation EditorModel::newMark(AnnotationKind kind, const Rect& frame) const
{
    Annotation mark = Annotation::make(kind, frame, m_color);
    if (m_activeSpace == MarkSpace::canvas)
        mark.onCanvas = true;
    return mark;
}

void EditorModel::elementClick(MarkSpace space, Point point)
{
    if (space == MarkSpace::canvas)
        return; // interface elements exist only on the shot
    // The point, the tool and the marks are stored as they are at the click, since each of them
    // can change before the walk ends.
    if (m_readingElements) {
        // Which element is under the click, and whether a mark there already covers it, is known
        // once the walk has ended.
        m_waitingElementClick = WaitingElementClick { point, m_tool, m_annotations };
        return;
    }
    // The hover state is moved to the click first, so that m_hovered below answers for this point
    // and not for an earlier pointer position.
    m_hoverShotPoint = point;
    m_hoverCanvasPoint.reset();
    refreshHover();
    refreshHoveredElement(true);

    // A click inside a mark of this tool that already covers the element takes it off again.
    const std::vector<Annotation> shotMarks = marksInSpace(MarkSpace::shot);
    // Backwards, so that of several matching marks the one latest in the list goes, and only that
    // one. With no tool chosen no kind matches and nothing is removed.
    for (auto it = shotMarks.rbegin(); it != shotMarks.rend(); ++it) {
        if (it->kind != m_tool || !it->frame.contains(point))
            continue;
        // With no element under the point there is no frame to compare, and a mark of this tool
        // that contains the point is enough.
        if (!m_hovered || rectsNearlyEqual(m_hovered->frame, it->frame, sameFrameTolerance)) {
            removeMark(it->id);
            return;
        }
    }
    if (!m_hovered)
        return;
    const UIElementSnapshot element = *m_hovered;
    addToolMark(elementLabel(element), element.frame);
}

// The frame has no size: a step is given only its position.
void EditorModel::stepClick(Point point) { addToolMark(std::nullopt, Rect(point, Size {})); }

void EditorModel::magnifierClick(Point point)
{
    const Size size = spaceSize(m_activeSpace);
    // Sizes are in points and divided by the space's size, with half subtracted to centre them on
    // the click. In a space of 1000 by 500 points the 200 point lens becomes 0.2 wide and 0.4
    // high.
    if (m_loupeDefaults.look == LoupeStyle::Look::glass)
        addLensMagnifier(Rect(point.x - 100 / size.width, point.y - 100 / size.height, 200 / size.width, 200 / size.height));
    else
        addSourceMagnifier(Rect(point.x - 24 / size.width, point.y - 24 / size.height, 48 / size.width, 48 / size.height));
}

void EditorModel::addToolMark(std::optional<QString> label, const Rect& frame)
{
    if (!m_tool)
        return;
    const AnnotationKind kind = *m_tool;
    Annotation mark = newMark(kind, frame);
    if (usesColor(kind))
        mark.colorHex = m_customColorHex;
    if (takesWeight(kind))
        mark.weight = m_weight;
    if (kind == AnnotationKind::popOut)
        mark.popOut = m_popOutDefaults;
    // Steps on the shot and on the canvas count together: with two present, the next is 3.
    if (kind == AnnotationKind::step)
        mark.number = std::ranges::count(m_annotations, AnnotationKind::step, &Annotation::kind) + 1;
    mark.elementLabel = std::move(label);
    std::vector<Annotation> marks = m_annotations;
    marks.push_back(mark);
    commitAnnotations(std::move(marks));
    // After the commit, because setSelectedID looks the selected mark up to set the active space.
    if (kind != AnnotationKind::step)
        setSelectedID(mark.id);
}

void EditorModel::addLensMagnifier(const Rect& lens)
{
    const Size size = spaceSize(m_activeSpace);
    // A source half the lens's width: the lens shows it enlarged twice.
    const double side = lens.width() * size.width * 0.5;
    Annotation mark = newMark(AnnotationKind::magnifier, lens);
    mark.colorHex = m_customColorHex;
    // Centred in the lens and square in points: a lens 0.2 wide in a space of 1000 by 500 gives a
    // side of 100, so 0.1 by 0.2.
    mark.source = Rect(lens.midX() - side / 2 / size.width, lens.midY() - side / 2 / size.height, side / size.width,
        side / size.height);
    mark.loupe = m_loupeDefaults;
    std::vector<Annotation> marks = m_annotations;
    marks.push_back(mark);
    commitAnnotations(std::move(marks));
    setSelectedID(mark.id);
}

void EditorModel::addSourceMagnifier(const Rect& source)
{
    const Size size = spaceSize(m_activeSpace);
    Rect lens = separateLens(defaultLensRect(source, size), source, size);
    // In place, the lens keeps its computed size but is centred over its source, which drops the
    // separation made above.
    if (m_loupeDefaults.placement == LoupeStyle::Placement::inPlace)
        lens = Rect(source.midX() - lens.width() / 2, source.midY() - lens.height() / 2, lens.width(), lens.height());
    Annotation mark = newMark(AnnotationKind::magnifier, lens);
    mark.colorHex = m_customColorHex;
    mark.source = source;
    mark.loupe = m_loupeDefaults;
    std::vector<Annotation> marks = m_annotations;
    marks.push_back(mark);
    commitAnnotations(std::move(marks));
    setSelectedID(mark.id);
}

}
