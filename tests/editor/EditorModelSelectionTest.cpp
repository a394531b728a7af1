/*
 * Checks what clicks and presses do to the marks, the selection and the text draft of an editor
 * model. The main test runs a table of single and double clicks, each on a fresh model holding the
 * same five marks, and compares the state after handleClick() with an expected outcome. The other
 * tests switch a text's highlight on and off, follow hitTarget() as it picks the shot or the
 * canvas for a press, and check when deselect() reports a change. Points are fractions of the shot
 * or of the canvas, so a point means something only together with its MarkSpace.
 */
#include "support/EditorFixture.h"

#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using K = AnnotationKind;

// The frame has an origin but no size, yet clicks a little to the right of and below the origin
// are expected to hit the text. A hit therefore cannot rest on this stored frame alone.
Annotation textAt(Point origin, const QString& words)
{
    Annotation text = Annotation::make(K::text, Rect(origin, Size {}), AnnotationColor::red);
    text.text = words;
    return text;
}

// The link is the text's id in attachedTo, so the text has to exist first. The frame is merely
// copied from it.
Annotation highlightOf(const Annotation& text)
{
    Annotation highlight = Annotation::make(K::highlight, text.frame, AnnotationColor::yellow);
    highlight.attachedTo = text.id;
    return highlight;
}

// One document for every click: on the 1000 × 500 point shot with its interface, a box around
// nothing in particular, a highlight over the "OK" button, a text with its highlight; on the canvas
// a box in the top-left corner.
struct Document {
    // On the 1000 × 500 point shot this is 150 by 100 points, reaching from (300, 150) to (450,
    // 250).
    Annotation frame = box(Rect(0.3, 0.3, 0.15, 0.2));
    Annotation marker = Annotation::make(K::highlight, Rect(0.05, 0.8, 0.2, 0.1), AnnotationColor::yellow);
    Annotation text = textAt({ 0.6, 0.75 }, QStringLiteral("Read me"));
    // Members are initialised in the order they are declared, so this one must stay below `text`,
    // whose id it reads.
    Annotation textMarker = highlightOf(text);
    Annotation canvasBox = onCanvas(box(Rect(0.005, 0.005, 0.04, 0.04)));

    // The highlight comes before its text, the same order in which the highlight tool inserts one.
    // A mark added by a click is looked for at the back of the list.
    std::vector<Annotation> marks() const { return { frame, marker, textMarker, text, canvasBox }; }
};

// The defaults describe a click that leaves the five marks alone with nothing selected and no
// draft open, so a case spells out only what differs. `selected` is not compared when `addedKind`
// is set, because the id of a new mark cannot be known beforehand.
struct Outcome {
    std::optional<QUuid> selected;
    bool shotSelected = false;
    std::size_t marks = 5;
    std::optional<K> addedKind {};
    bool draft = false;
};

TEST(EditorModelClicks, EachClickDoesWhatItsToolAndPlaceSay)
{
    // Shared by all the cases, since the table refers to marks by id and each model must receive
    // marks with those same ids.
    const Document doc;
    // Half a point inside the left edge: (0.3005 − 0.3) × 1000 = 0.5.
    const Point onFrameOutline { 0.3005, 0.4 };
    // The exact centre of the box, 75 points from its sides and 50 from its top and bottom, so it
    // is well away from the outline.
    const Point insideFrame { 0.375, 0.4 };
    const Point overMarker { 0.1, 0.85 };
    const Point overText { 0.61, 0.77 };
    // Outside every mark on the shot: the highlight ends at x = 0.25 and the text starts at x =
    // 0.6.
    const Point bareShot { 0.3, 0.9 };
    const Point bareCanvas { 0.5, 0.02 };
    // Cases are filled by position, so a case that sets one of the last flags must also write out
    // the flags before it.
    struct Case {
        const char* name;
        std::optional<K> tool;
        std::optional<QUuid> selectedBefore;
        MarkSpace space;
        Point point;
        int clicks;
        Outcome outcome;
        bool backgroundOn = true;
        bool draftOpen = false;
        bool shotSelectedBefore = false;
    };
    // With a box selected and the box tool active, a click over the highlighted button deselects
    // and adds a box at once, giving 6 marks. On bare shot the same click only deselects, and it
    // takes another to add the box.
    const std::vector<Case> cases {
        { "a box's outline selects it", std::nullopt, std::nullopt, MarkSpace::shot, onFrameOutline, 1, { doc.frame.id } },
        { "a highlight is not hit with the box tool: deselect, then the element click", K::box, doc.frame.id,
            MarkSpace::shot, overMarker, 1, { std::nullopt, false, 6, K::box } },
        { "the highlight tool selects a highlight", K::highlight, std::nullopt, MarkSpace::shot, overMarker, 1,
            { doc.marker.id } },
        { "Select on bare shot selects the shot", std::nullopt, std::nullopt, MarkSpace::shot, bareShot, 1,
            { std::nullopt, true } },
        { "and again changes nothing", std::nullopt, std::nullopt, MarkSpace::shot, bareShot, 1, { std::nullopt, true },
            true, false, true },
        { "without a background nothing is selected", std::nullopt, std::nullopt, MarkSpace::shot, bareShot, 1,
            { std::nullopt, false }, false },
        { "the first click on empty space only deselects", K::box, doc.frame.id, MarkSpace::shot, bareShot, 1,
            { std::nullopt } },
        { "the next one marks the element there", K::box, std::nullopt, MarkSpace::shot, bareShot, 1,
            { std::nullopt, false, 6, K::box } },
        { "inside a selected box, the box tool's first click deselects only", K::box, doc.frame.id, MarkSpace::shot,
            insideFrame, 1, { std::nullopt } },
        { "a click during a draft only commits it", K::box, std::nullopt, MarkSpace::shot, insideFrame, 1,
            { std::nullopt, false, 5 }, true, true },
        { "a double click on a text opens it", std::nullopt, std::nullopt, MarkSpace::shot, overText, 2,
            { doc.text.id, false, 5, std::nullopt, true } },
        { "a double click on its highlight opens the text", std::nullopt, std::nullopt, MarkSpace::shot,
            { 0.6005, 0.76 }, 2, { doc.text.id, false, 5, std::nullopt, true } },
        { "a double click on a box selects it", std::nullopt, std::nullopt, MarkSpace::shot, onFrameOutline, 2,
            { doc.frame.id } },
        { "the Text tool on empty canvas opens a draft there", K::text, std::nullopt, MarkSpace::canvas, bareCanvas, 1,
            { std::nullopt, false, 5, std::nullopt, true } },
        { "the Text tool on a text selects it", K::text, std::nullopt, MarkSpace::shot, overText, 1, { doc.text.id } },
        { "the highlight tool on a highlighted text takes the highlight off", K::highlight, std::nullopt,
            MarkSpace::shot, overText, 1, { doc.text.id, false, 4 } },
        { "a canvas box is hit on the canvas", std::nullopt, std::nullopt, MarkSpace::canvas, { 0.005, 0.02 }, 1,
            { doc.canvasBox.id } },
    };
    for (const Case& c : cases) {
        // A fresh model for each case keeps the order of the table from mattering.
        EditorFixture fixture;
        FrameStyle style;
        style.backgroundOn = c.backgroundOn;
        const auto model = fixture.makeModel(elementShot(), style);
        model->commitAnnotations(doc.marks());
        model->setTool(c.tool);
        model->setSelectedID(c.selectedBefore);
        model->setShotSelected(c.shotSelectedBefore);
        // The draft holds only blanks, so committing it adds no mark and the count stays at 5.
        if (c.draftOpen)
            model->setTextDraft(TextDraft { { 0.1, 0.1 }, QStringLiteral("  ") });
        model->handleClick(c.clicks, c.space, c.point);
        const Outcome& o = c.outcome;
        if (o.addedKind) {
            // Must stop here on a wrong count, as the next lines read the last mark as the new
            // one.
            ASSERT_EQ(model->annotations().size(), o.marks) << c.name;
            EXPECT_EQ(model->annotations().back().kind, *o.addedKind) << c.name;
            EXPECT_EQ(model->selectedID(), model->annotations().back().id) << c.name;
        } else {
            EXPECT_EQ(model->selectedID(), o.selected) << c.name;
            EXPECT_EQ(model->annotations().size(), o.marks) << c.name;
        }
        EXPECT_EQ(model->shotSelected(), o.shotSelected) << c.name;
        EXPECT_EQ(model->textDraft().has_value(), o.draft) << c.name;
        if (o.draft && c.space == MarkSpace::canvas) {
            EXPECT_TRUE(model->textDraft()->onCanvas) << c.name;
        }
        if (o.draft && c.clicks == 2) {
            // Both double clicks, on the text and on its highlight, must lead to the text's own id
            // and never to the highlight's.
            EXPECT_EQ(model->textDraft()->replacing, doc.text.id) << c.name;
            EXPECT_EQ(model->textDraft()->text, QStringLiteral("Read me")) << c.name;
            // The shot is shown without the text under edit.
            EXPECT_EQ(model->shotRenderCache().image().cacheKey(), model->rendered().cacheKey());
        }
    }
}

TEST(EditorModelClicks, TheHighlightToolAddsThenRemovesATextsHighlight)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(elementShot());
    const Annotation text = textAt({ 0.6, 0.75 }, QStringLiteral("Read me"));
    model->commitAnnotations({ text });
    model->setTool(K::highlight);
    model->handleClick(1, MarkSpace::shot, { 0.61, 0.77 });
    ASSERT_EQ(model->annotations().size(), 2u);
    // The highlight goes in ahead of its text, while the selection below stays on the text.
    EXPECT_EQ(model->annotations()[0].attachedTo, text.id);
    EXPECT_EQ(model->selectedID(), text.id);
    model->handleClick(1, MarkSpace::shot, { 0.61, 0.77 });
    // Comparing the whole list shows that the round trip left the text itself unchanged.
    EXPECT_EQ(model->annotations(), std::vector<Annotation> { text });
}

TEST(EditorModelClicks, PressesBelongToTheSelectedMarkFirstThenCanvasMarksThenTheShot)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(elementShot());
    const Annotation frame = box(Rect(0.3, 0.3, 0.15, 0.2));
    const Annotation canvasBox = onCanvas(box(Rect(0.4, 0.4, 0.2, 0.2)));
    model->commitAnnotations({ frame, canvasBox });
    using H = EditorModel::HitTarget;
    // This is (0.289, 0.29), or 11 points left of and 5 points above the box's corner. It lies
    // outside the box, and only a selected box claims a press there.
    const Point nearCorner { 0.3 - 0.005 - 0.006, 0.3 - 0.01 };
    const Point onCanvasBox { 0.4, 0.5 };
    // hitTarget() takes the press as a shot point and as a canvas point. The two are chosen
    // separately here, so that each space has something to hit.
    EXPECT_EQ(model->hitTarget(nearCorner, onCanvasBox), (H { MarkSpace::canvas, onCanvasBox }));
    model->setSelectedID(frame.id);
    EXPECT_EQ(model->hitTarget(nearCorner, onCanvasBox), (H { MarkSpace::shot, nearCorner }));
    EXPECT_EQ(model->hitTarget(Point { 0.375, 0.4 }, onCanvasBox), (H { MarkSpace::shot, Point { 0.375, 0.4 } }));
    model->setSelectedID(std::nullopt);
    EXPECT_EQ(model->hitTarget(Point { 0.9, 0.9 }, Point { 0.9, 0.9 }), (H { MarkSpace::shot, Point { 0.9, 0.9 } }));
    EXPECT_EQ(model->hitTarget(std::nullopt, Point { 0.01, 0.01 }), (H { MarkSpace::canvas, Point { 0.01, 0.01 } }));
    // A press with no point in either space belongs to nothing.
    EXPECT_EQ(model->hitTarget(std::nullopt, std::nullopt), std::nullopt);
    FrameStyle style = model->style();
    style.backgroundOn = false;
    model->setStyle(style);
    // Without a background there is no canvas to press, so the canvas point that was accepted
    // above is now refused.
    EXPECT_EQ(model->hitTarget(std::nullopt, Point { 0.01, 0.01 }), std::nullopt);
    EXPECT_TRUE(model->hitsMark(MarkSpace::shot, { 0.3005, 0.4 }));
    // The canvas box can no longer be hit either, while the box on the shot still can.
    EXPECT_FALSE(model->hitsMark(MarkSpace::canvas, onCanvasBox));
}

TEST(EditorModelClicks, DeselectReportsWhetherAnythingWent)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(elementShot());
    const Annotation frame = box(Rect(0.3, 0.3, 0.15, 0.2));
    model->commitAnnotations({ frame });
    EXPECT_FALSE(model->deselect());
    model->setSelectedID(frame.id);
    EXPECT_TRUE(model->deselect());
    EXPECT_EQ(model->selectedID(), std::nullopt);
    model->setShotSelected(true);
    EXPECT_TRUE(model->deselect());
    EXPECT_FALSE(model->shotSelected());
    model->setTextDraft(TextDraft { { 0.1, 0.1 }, QStringLiteral("New words") });
    EXPECT_TRUE(model->deselect());
    EXPECT_EQ(model->textDraft(), std::nullopt);
    // A draft with words becomes a mark when deselected, so the one box has grown to two marks.
    // The blank draft in the click table adds none.
    EXPECT_EQ(model->annotations().size(), 2u);
}

}

}
