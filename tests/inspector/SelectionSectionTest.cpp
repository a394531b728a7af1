/*
 * Checks the Selection section of the inspector column, which shows a different set of rows for
 * each kind of mark. A test commits marks to a real model, selects one, lets the column lay itself
 * out and then compares the section's widgets with the mark. Going the other way, it clicks or
 * keys a control and checks the mark, the undo stack and the display after undo. Because a change
 * of selection replaces the section, tests look it up again after such changes, and two golden
 * images cover its drawing.
 */
#include "controls/ColorDot.h"
#include "controls/ColorGridPicker.h"
#include "controls/ColorWellView.h"
#include "controls/IconButton.h"
#include "controls/RotateControls.h"
#include "controls/SegmentedControl.h"
#include "controls/ToggleSwitch.h"
#include "controls/ValueSlider.h"
#include "inspector/InspectorView.h"
#include "inspector/MagnifierBlock.h"
#include "inspector/PictureBlock.h"
#include "inspector/PopOutBlock.h"
#include "inspector/SelectionSection.h"
#include "inspector/SelectionValues.h"
#include "model/HexColor.h"
#include "support/ColumnFixture.h"
#include "support/GoldenImage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace pixoranda::test {

namespace {

using Row = SelectionValues::Row;

// A column in a window of its own over a model of the fixture, with marks to select.
struct Column : ColumnFixture {
    Column()
        : ColumnFixture(makeCapture(), withBackground(false))
    {
    }
    // The marks committed as one undo step and the one at `index` selected.
    void select(std::vector<Annotation> marks, std::size_t index = 0)
    {
        // The id is copied before the list is moved into the model, since `marks` must not be read
        // afterwards. An index past the end throws here, before the model is touched. The commit
        // replaces the whole list, so marks from an earlier call are gone unless they are passed
        // again.
        const QUuid id = marks.at(index).id;
        model->commitAnnotations(std::move(marks));
        model->setSelectedID(id);
        layOut();
    }
    // Null when the column has no Selection section, as with nothing selected. Tests rely on that
    // to check that the section has gone.
    SelectionSection* section() const { return dynamic_cast<SelectionSection*>(view->section(QStringLiteral("Selection"))); }
    // Returns a copy of the mark as the model holds it now, so a copy taken before a change can be
    // compared with one taken after it. It throws when nothing is selected.
    Annotation selected() const { return model->selectedAnnotation().value(); }
};

Annotation markOf(AnnotationKind kind, AnnotationColor color = AnnotationColor::red)
{
    Annotation mark = Annotation::make(kind, Rect(0.2, 0.2, 0.3, 0.3), color);
    if (kind == AnnotationKind::arrow || kind == AnnotationKind::pencil)
        mark.points = std::vector<Point> { { 0.2, 0.2 }, { 0.5, 0.5 } };
    return mark;
}

// Starts from a sky-coloured mark, which the tests of the blue dot depend on. Leaving out the
// source gives a lens that magnifies twice.
Annotation glassLens(std::optional<Rect> source = std::nullopt)
{
    Annotation lens = markOf(AnnotationKind::magnifier, AnnotationColor::sky);
    lens.frame = Rect(0.3, 0.3, 0.3, 0.3);
    lens.loupe = LoupeStyle { LoupeStyle::Look::glass, LoupeStyle::Shape::circle, LoupeStyle::Placement::callout };
    lens.source = source;
    return lens;
}

// A picture layer added by the model (so its picture is in the store) and then given `style`.
Annotation pictureLayer(Column& column, std::optional<ImageLayerStyle> style, QSize pixels = QSize(200, 120))
{
    Annotation layer = column.model->addImageLayer(filledPicture(pixels.width(), pixels.height())).value();
    layer.imageStyle = style;
    // The style is set on the returned copy only. The model sees it once the caller commits the
    // copy, normally through `select`.
    return layer;
}

// The rows' widgets of a section, in the order of its rows.
std::vector<QWidget*> rowWidgets(const SelectionSection& section)
{
    // A row whose widget is missing goes in as a null pointer instead of being skipped, so the
    // caller can tell an absent row from a short list. The colour row is represented by its first
    // dot.
    std::vector<QWidget*> widgets;
    for (const Row row : SelectionValues::rows(section.kind())) {
        switch (row) {
        case Row::color:
            widgets.push_back(section.dots()[0]);
            break;
        case Row::arrowStyle:
            widgets.push_back(section.arrowStyle());
            break;
        case Row::line:
            widgets.push_back(section.line());
            break;
        case Row::magnifier:
            widgets.push_back(section.magnifier());
            break;
        case Row::popOut:
            widgets.push_back(section.popOut());
            break;
        case Row::picture:
            widgets.push_back(section.picture());
            break;
        case Row::rotation:
            widgets.push_back(section.rotation());
            break;
        case Row::deleteButton:
            widgets.push_back(section.deleteButton());
            break;
        }
    }
    return widgets;
}

// Gives no value when no dot is checked, which is the right answer for colours outside the
// palette. Two checked dots fail the test here, since the dots must exclude one another.
std::optional<AnnotationColor> checkedDot(const SelectionSection& section)
{
    std::optional<AnnotationColor> checked;
    for (const ColorDotButton* dot : section.dots())
        if (dot->isChecked()) {
            EXPECT_FALSE(checked) << "two dots chosen";
            checked = dot->color();
        }
    return checked;
}

void clickSegment(SegmentedControl* control, int index)
{
    // A failed assertion leaves this helper only, not the test that called it. It keeps the click
    // from reaching a null control.
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(control->segment(index), Qt::LeftButton);
}

}

TEST(SelectionSection, EachKindShowsItsRowsInOrderAndNamesItselfOnTheDeleteButton)
{
    struct Case {
        AnnotationKind kind;
        std::vector<Row> rows;
        const char* deleteTitle;
    };
    // The order inside each row list counts: it is compared with the list from
    // `SelectionValues::rows` and, through `rowWidgets`, with the positions of the widgets on
    // screen.
    for (const Case& c : std::initializer_list<Case> {
             { AnnotationKind::highlight, { Row::color, Row::deleteButton }, "Delete Highlighter" },
             { AnnotationKind::arrow, { Row::color, Row::arrowStyle, Row::line, Row::deleteButton }, "Delete Arrow" },
             { AnnotationKind::box, { Row::color, Row::line, Row::rotation, Row::deleteButton }, "Delete Rectangle" },
             { AnnotationKind::circle, { Row::color, Row::line, Row::deleteButton }, "Delete Circle" },
             { AnnotationKind::pencil, { Row::color, Row::line, Row::deleteButton }, "Delete Pencil" },
             { AnnotationKind::spotlight, { Row::deleteButton }, "Delete Spotlight" },
             { AnnotationKind::popOut, { Row::popOut, Row::deleteButton }, "Delete Pop Out" },
             { AnnotationKind::redact, { Row::deleteButton }, "Delete Hide" },
             { AnnotationKind::step, { Row::color, Row::deleteButton }, "Delete Step" },
             { AnnotationKind::magnifier, { Row::color, Row::magnifier, Row::deleteButton }, "Delete Magnify" },
             { AnnotationKind::image, { Row::color, Row::picture, Row::rotation, Row::deleteButton }, "Delete Image" },
         }) {
        const std::string name(rawValue(c.kind));
        EXPECT_EQ(SelectionValues::rows(c.kind), c.rows) << name;
        Column column;
        // An image mark has to come from the model, because its picture must be in the store; the
        // other kinds can be made on their own.
        column.select({ c.kind == AnnotationKind::image ? pictureLayer(column, std::nullopt) : markOf(c.kind) });
        SelectionSection* section = column.section();
        ASSERT_NE(section, nullptr) << name;
        EXPECT_EQ(column.view->sectionIDs().front(), QStringLiteral("Selection")) << name;
        EXPECT_EQ(section->deleteButton()->text(), QString::fromLatin1(c.deleteTitle)) << name;
        // Every row present is laid out below the one before; every other row is absent.
        int above = -1;
        for (QWidget* widget : rowWidgets(*section)) {
            ASSERT_NE(widget, nullptr) << name;
            // Mapped to the section's coordinates, since a row's widget may sit inside a container
            // and its own y would then be relative to that. Starting `above` at -1 lets a first
            // row at y = 0 pass.
            const int y = widget->mapTo(section, QPoint(0, 0)).y();
            EXPECT_GT(y, above) << name;
            above = y;
        }
        // Checks the other direction as well: a row's accessor must return null when the kind does
        // not list that row. The delete button needs no such check, as every kind in the table has
        // it.
        const auto has = [&](Row row) { return std::ranges::find(c.rows, row) != c.rows.end(); };
        EXPECT_EQ(section->colorWell() != nullptr, has(Row::color)) << name;
        EXPECT_EQ(section->arrowStyle() != nullptr, has(Row::arrowStyle)) << name;
        EXPECT_EQ(section->line() != nullptr, has(Row::line)) << name;
        EXPECT_EQ(section->magnifier() != nullptr, has(Row::magnifier)) << name;
        EXPECT_EQ(section->popOut() != nullptr, has(Row::popOut)) << name;
        EXPECT_EQ(section->picture() != nullptr, has(Row::picture)) << name;
        EXPECT_EQ(section->rotation() != nullptr, has(Row::rotation)) << name;
    }

    Column column;
    Annotation text = markOf(AnnotationKind::text);
    text.text = QStringLiteral("Hello");
    column.select({ text });
    EXPECT_EQ(column.view->sectionIDs(), QStringList { QStringLiteral("TextInspector") }) << "a text never reaches the section";
}

TEST(SelectionSection, AnotherMarkMakesTheSectionAgainAndLeavesTheOthers)
{
    Column column;
    const Annotation first = markOf(AnnotationKind::box);
    const Annotation second = markOf(AnnotationKind::box);
    column.select({ first, second }, 0);
    // A `QPointer` turns null once its object is destroyed, which lets the test tell a replaced
    // section from one that was merely updated. A plain pointer would be left dangling.
    const QPointer<SelectionSection> before(column.section());
    const QPointer<SectionView> shadow(column.view->section(QStringLiteral("Shadow")));
    column.model->setSelectedID(second.id);
    column.layOut();
    // Objects given to `deleteLater` live on until their deferred delete event is delivered.
    // Sending those events here makes the check below see the final state instead of a section
    // still waiting to be destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(before) << "the old mark's section is gone";
    ASSERT_NE(column.section(), nullptr);
    EXPECT_EQ(column.view->section(QStringLiteral("Shadow")), shadow.data()) << "the other sections stay";
    const QPointer<SelectionSection> now(column.section());
    column.model->setSelectedID(std::nullopt);
    column.layOut();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(now);
    EXPECT_EQ(column.view->section(QStringLiteral("Shadow")), shadow.data());
    // Needed besides the comparison above: if the Shadow section had been destroyed and not
    // replaced, both sides would be null and would compare equal.
    ASSERT_TRUE(shadow);
    EXPECT_TRUE(shadow->isVisible());
}

TEST(SelectionSection, ThePaletteRowChoosesTheMarksDotAndTheWellShowsItsColour)
{
    struct Case {
        const char* name;
        AnnotationColor color;
        std::optional<QString> hex;
        std::optional<AnnotationColor> dot;
    };
    // A sky mark lights the blue dot although its stored colour stays sky. Purple has no dot, and
    // a custom hex value wins over the palette colour, so red with "#12AB34" leaves the red dot
    // unchecked.
    for (const Case& c : std::initializer_list<Case> {
             { "sky shows as blue", AnnotationColor::sky, std::nullopt, AnnotationColor::blue },
             { "blue", AnnotationColor::blue, std::nullopt, AnnotationColor::blue },
             { "white", AnnotationColor::white, std::nullopt, AnnotationColor::white },
             { "purple is not offered", AnnotationColor::purple, std::nullopt, std::nullopt },
             { "a custom colour", AnnotationColor::red, QStringLiteral("#12AB34"), std::nullopt },
         }) {
        Column column;
        Annotation mark = markOf(AnnotationKind::box, c.color);
        mark.colorHex = c.hex;
        column.select({ mark });
        SelectionSection* section = column.section();
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(checkedDot(*section), c.dot) << c.name;
        // The well follows the colour the mark is drawn in and not the checked dot, so it still
        // shows something exact when no dot is chosen.
        EXPECT_EQ(hexString(section->colorWell()->color()), hexString(mark.displayColor())) << c.name;
        EXPECT_EQ(section->colorWell()->toolTip(), QStringLiteral("Any colour"));
    }

    Column column;
    QStringList names;
    column.select({ markOf(AnnotationKind::box) });
    for (const ColorDotButton* dot : column.section()->dots())
        names << dot->accessibleName();
    // The order is part of what is checked: other tests click `dots()[0]` for blue and `dots()[1]`
    // for red.
    EXPECT_EQ(names, (QStringList { "Blue", "Red", "Orange", "Yellow", "Green", "White", "Black" }));
}

TEST(SelectionSection, ArrowStyleAndLineShowTheMarksShapeAndWeight)
{
    struct Case {
        const char* name;
        AnnotationKind kind;
        std::optional<std::vector<Point>> points;
        std::optional<StrokeWeight> weight;
        std::optional<int> style;
        int line;
    };
    const std::vector<Point> two { { 0.1, 0.1 }, { 0.4, 0.4 } };
    const std::vector<Point> three { { 0.1, 0.1 }, { 0.4, 0.4 }, { 0.3, 0.1 } };
    // The arrow style follows from the number of points: three give segment 1, the curved one, and
    // two or none give segment 0. A mark without a weight shows line segment 1, the middle of the
    // three.
    for (const Case& c : std::initializer_list<Case> {
             { "two points", AnnotationKind::arrow, two, StrokeWeight::large, 0, 2 },
             { "three points", AnnotationKind::arrow, three, StrokeWeight::small, 1, 0 },
             { "no points", AnnotationKind::arrow, std::nullopt, std::nullopt, 0, 1 },
             { "a box without a weight", AnnotationKind::box, std::nullopt, std::nullopt, std::nullopt, 1 },
         }) {
        Column column;
        Annotation mark = markOf(c.kind);
        mark.points = c.points;
        mark.weight = c.weight;
        column.select({ mark });
        SelectionSection* section = column.section();
        ASSERT_NE(section, nullptr);
        // Only arrows carry an expected style. For the box there is no arrow style control, so its
        // accessor must not be dereferenced.
        if (c.style) {
            EXPECT_EQ(section->arrowStyle()->selected(), c.style) << c.name;
            EXPECT_EQ(section->arrowStyle()->accessibleName(), QStringLiteral("Arrow style"));
        }
        EXPECT_EQ(section->line()->selected(), c.line) << c.name;
        EXPECT_EQ(section->line()->segment(c.line)->text(), SelectionValues::weightTitle(allStrokeWeights[std::size_t(c.line)]));
    }
}

TEST(SelectionSection, TheZoomSegmentIsTheNearestToTheLensMagnification)
{
    // The lens is 0.3 wide; a source of width 0.3 / m magnifies m times.
    struct Case {
        const char* name;
        std::optional<double> magnification;
        const char* shown;
        bool matches = false; // the shown option is the magnification itself
    };
    // Ties go to the smaller option: 1.75 lies 0.25 from both 1.5 and 2 and shows 1.5×, and 2.5
    // lies halfway between 2 and 3 and shows 2×. A magnification of 10 falls to the last option,
    // 4×, and a source without width falls to the first.
    for (const Case& c : std::initializer_list<Case> {
             { "no source: the middle half", std::nullopt, "2×", true },
             { "a third of the lens", 3, "3×", true },
             { "halfway keeps the earlier", 1.75, "1.5×" },
             { "2.5", 2.5, "2×" },
             { "beyond the last", 10, "4×" },
             { "a zero-width source", 0, "1.5×" },
         }) {
        Column column;
        std::optional<Rect> source;
        // A magnification of 0 in the table stands for a source of zero width, because 0.3 / 0
        // would not give one. For 3 the source is 0.3 / 3 = 0.1 wide. Without a value the lens
        // keeps no source at all.
        if (c.magnification)
            source = Rect(0.1, 0.1, *c.magnification > 0 ? 0.3 / *c.magnification : 0, 0.1);
        column.select({ glassLens(source) });
        MagnifierBlock* block = column.section()->magnifier();
        ASSERT_NE(block, nullptr);
        ASSERT_NE(block->zoom(), nullptr) << c.name;
        EXPECT_EQ(block->placement(), nullptr);
        const std::optional<int> shown = block->zoom()->selected();
        ASSERT_TRUE(shown) << c.name;
        EXPECT_EQ(block->zoom()->segment(*shown)->text(), QString::fromUtf8(c.shown)) << c.name;

        // Choosing what is shown already changes nothing.
        if (c.matches) {
            // Limited to cases where the shown option equals the real magnification. For 1.75
            // shown as 1.5× the two differ, so a click there is not covered by this rule.
            const std::size_t undos = column.model->undoStack().size();
            const Annotation before = column.selected();
            clickSegment(block->zoom(), *shown);
            EXPECT_EQ(column.model->undoStack().size(), undos) << c.name;
            EXPECT_EQ(column.selected(), before) << c.name;
        }
    }
    QStringList titles;
    for (const double zoom : SelectionValues::zoomOptions)
        titles << SelectionValues::zoomTitle(zoom);
    EXPECT_EQ(titles, (QStringList { "1.5×", "2×", "3×", "4×" }));
}

TEST(SelectionSection, ReadoutsRoundPopOutsAndCutPictures)
{
    Column column;
    Annotation popOut = markOf(AnnotationKind::popOut);
    // Committed without a style, so the readouts have to come from fallback values: 110%, corners
    // of 8 and both switches on. The mark itself must still have no style after being shown.
    column.select({ popOut });
    PopOutBlock* unstyled = column.section()->popOut();
    EXPECT_EQ(unstyled->sizeText()->text(), QStringLiteral("110%"));
    EXPECT_EQ(unstyled->cornersText()->text(), QStringLiteral("8"));
    EXPECT_TRUE(unstyled->shadow()->isChecked());
    EXPECT_TRUE(unstyled->dimsRest()->isChecked());
    EXPECT_EQ(column.selected().popOut, std::nullopt) << "showing writes nothing";

    // A corner radius of 12.7 is rounded to "13" for a pop-out, whereas the same radius on a
    // picture further down is cut to "12". The two blocks format differently on purpose of this
    // check, so they can't share one expectation.
    popOut.popOut = PopOutStyle { .scale = 1.1, .cornerRadius = 12.7, .shadow = false, .dimsRest = false };
    column.select({ popOut });
    PopOutBlock* styled = column.section()->popOut();
    EXPECT_EQ(styled->sizeText()->text(), QStringLiteral("110%"));
    EXPECT_EQ(styled->cornersText()->text(), QStringLiteral("13"));
    EXPECT_FALSE(styled->shadow()->isChecked());
    EXPECT_FALSE(styled->dimsRest()->isChecked());

    const Annotation plain = pictureLayer(column, std::nullopt);
    column.select({ plain });
    PictureBlock* picture = column.section()->picture();
    EXPECT_EQ(picture->cornersText()->text(), QStringLiteral("8"));
    EXPECT_EQ(picture->opacityText()->text(), QStringLiteral("100%"));
    EXPECT_TRUE(picture->shadow()->isChecked());
    EXPECT_FALSE(picture->border()->isChecked());

    struct Case {
        double radius;
        double opacity;
        const char* corners;
        const char* percent;
        int slider; // the corner slider's position out of ValueSlider::steps
    };
    // The corner slider ends at 60, so 12.7 sits at 12.7 / 60, about 0.21 of its steps. A radius
    // of 100 pins the slider to its end while the text still says 100. Opacity is rounded, not
    // cut: 0.125 is 12.5% and reads "13%".
    for (const Case& c : std::initializer_list<Case> {
             { 12.7, 0.1, "12", "10%", int(std::lround(12.7 / 60 * ValueSlider::steps)) },
             { 100, 0.125, "100", "13%", ValueSlider::steps }, // beyond the slider: at its end, the text as stored
         }) {
        // A copy of the same layer keeps its id and picture, so the cases differ in nothing but
        // the style.
        Annotation layer = plain;
        layer.imageStyle = ImageLayerStyle { .cornerRadius = c.radius, .opacity = c.opacity };
        column.select({ layer });
        PictureBlock* block = column.section()->picture();
        EXPECT_EQ(block->cornersText()->text(), QString::fromLatin1(c.corners));
        EXPECT_EQ(block->opacityText()->text(), QString::fromLatin1(c.percent));
        EXPECT_EQ(block->corners()->value(), c.slider);
        EXPECT_EQ(column.selected().imageStyle->cornerRadius, c.radius) << "showing writes nothing";
    }
}

// Each control once, as the user works it: the model takes the change (in the mark, and in the
// defaults where the control sets them), the control shows it, and undo shows the old value again.
TEST(SelectionSection, EachControlWritesItsModelOperationAndShowsUndo)
{
    // `mark` gets the column because a picture has to be added through its model. `stored` reads
    // the mark, `shown` reads the widget, and both return a `QVariant` so that one loop can
    // compare numbers, texts and flags. `defaults` stays empty for a case that has no default to
    // check.
    struct Case {
        const char* name;
        std::function<Annotation(Column&)> mark;
        std::function<void(SelectionSection&)> act;
        std::function<QVariant(const Annotation&)> stored;
        std::function<QVariant(const SelectionSection&)> shown;
        std::function<QVariant(const EditorModel&)> defaults = {};
    };
    const auto box = [](Column&) { return markOf(AnnotationKind::box); };
    const auto arrow = [](Column&) { return markOf(AnnotationKind::arrow); };
    // The placement row exists only for the classic look, so the cases that click it can't start
    // from the plain glass lens.
    const auto classic = [](Column&) {
        Annotation lens = glassLens();
        lens.loupe->look = LoupeStyle::Look::classic;
        return lens;
    };
    const auto popOut = [](Column&) { return markOf(AnnotationKind::popOut); };
    const auto picture = [](Column& column) { return pictureLayer(column, std::nullopt); };
    // Dumping the whole style as JSON turns it into one comparable string, so a change in
    // whichever field the control sets makes it differ.
    const auto loupe = [](const Annotation& m) { return QVariant(QString::fromStdString(Json(*m.loupe).dump())); };
    // Goes through `shownPopOut` because the mark starts without a style; reading the optional
    // directly would fail before the first change. The picture version below does the same.
    const auto popOutStyle = [](const Annotation& m) { return QVariant(QString::fromStdString(Json(SelectionValues::shownPopOut(m)).dump())); };
    const auto pictureStyle = [](const Annotation& m) { return QVariant(QString::fromStdString(Json(SelectionValues::shownPicture(m)).dump())); };
    // Each starting mark has to differ from what its action sets, or the checks for a change would
    // fail. That is why the red dot starts from a green box, and why 4× is chosen on a lens that
    // magnifies twice. Its stored value is rounded to hundredths to keep floating-point noise out
    // of the comparison.
    for (const Case& c : std::initializer_list<Case> {
             { "red dot", [](Column&) { return markOf(AnnotationKind::box, AnnotationColor::green); },
                 [](SelectionSection& s) { QTest::mouseClick(s.dots()[1], Qt::LeftButton); },
                 [](const Annotation& m) { return QVariant(int(m.color)); },
                 [](const SelectionSection& s) { return QVariant(checkedDot(s) ? int(*checkedDot(s)) : -1); },
                 [](const EditorModel& m) { return QVariant(int(m.color())); } },
             { "colour well", box,
                 [](SelectionSection& s) {
                     QTest::mouseClick(s.colorWell(), Qt::LeftButton);
                     // The picker is fetched after the click that opens it. A failed assertion
                     // returns from this lambda alone; the loop then goes on and reports the
                     // missing change.
                     ASSERT_NE(s.colorWell()->picker(), nullptr);
                     s.colorWell()->picker()->pickHex(QStringLiteral("#EB4126"));
                 },
                 [](const Annotation& m) { return QVariant(m.colorHex.value_or(QString())); },
                 [](const SelectionSection& s) { return QVariant(hexString(s.colorWell()->color())); },
                 [](const EditorModel& m) { return QVariant(m.customColorHex().value_or(QString())); } },
             { "curved", arrow, [](SelectionSection& s) { clickSegment(s.arrowStyle(), 1); },
                 [](const Annotation& m) { return QVariant(int(m.points->size())); },
                 [](const SelectionSection& s) { return QVariant(s.arrowStyle()->selected().value_or(-1)); },
                 [](const EditorModel& m) { return QVariant(m.curvedArrows()); } },
             { "line L", box, [](SelectionSection& s) { clickSegment(s.line(), 2); },
                 [](const Annotation& m) { return QVariant(int(SelectionValues::shownWeight(m))); },
                 [](const SelectionSection& s) { return QVariant(s.line()->selected().value_or(-1)); },
                 [](const EditorModel& m) { return QVariant(int(m.weight())); } },
             { "shape rounded", classic, [](SelectionSection& s) { clickSegment(s.magnifier()->shape(), 1); }, loupe,
                 [](const SelectionSection& s) { return QVariant(s.magnifier()->shape()->selected().value_or(-1)); },
                 [](const EditorModel& m) { return QVariant(int(m.loupeDefaults().shape)); } },
             { "placement in place", classic, [](SelectionSection& s) { clickSegment(s.magnifier()->placement(), 1); }, loupe,
                 [](const SelectionSection& s) { return QVariant(s.magnifier()->placement()->selected().value_or(-1)); },
                 [](const EditorModel& m) { return QVariant(int(m.loupeDefaults().placement)); } },
             { "zoom 4×", [](Column&) { return glassLens(); }, [](SelectionSection& s) { clickSegment(s.magnifier()->zoom(), 3); },
                 [](const Annotation& m) { return QVariant(std::round(m.magnification() * 100)); },
                 [](const SelectionSection& s) { return QVariant(s.magnifier()->zoom()->selected().value_or(-1)); } },
             { "pop-out size", popOut, [](SelectionSection& s) { QTest::keyClick(s.popOut()->size(), Qt::Key_PageUp); }, popOutStyle,
                 [](const SelectionSection& s) { return QVariant(s.popOut()->sizeText()->text()); },
                 [](const EditorModel& m) { return QVariant(m.popOutDefaults().scale); } },
             { "pop-out corners", popOut, [](SelectionSection& s) { QTest::keyClick(s.popOut()->corners(), Qt::Key_PageUp); },
                 popOutStyle, [](const SelectionSection& s) { return QVariant(s.popOut()->cornersText()->text()); },
                 [](const EditorModel& m) { return QVariant(m.popOutDefaults().cornerRadius); } },
             { "pop-out shadow", popOut, [](SelectionSection& s) { QTest::mouseClick(s.popOut()->shadow(), Qt::LeftButton); },
                 popOutStyle, [](const SelectionSection& s) { return QVariant(s.popOut()->shadow()->isChecked()); },
                 [](const EditorModel& m) { return QVariant(m.popOutDefaults().shadow); } },
             { "dim the rest", popOut, [](SelectionSection& s) { QTest::mouseClick(s.popOut()->dimsRest(), Qt::LeftButton); },
                 popOutStyle, [](const SelectionSection& s) { return QVariant(s.popOut()->dimsRest()->isChecked()); },
                 [](const EditorModel& m) { return QVariant(m.popOutDefaults().dimsRest); } },
             { "picture corners", picture, [](SelectionSection& s) { QTest::keyClick(s.picture()->corners(), Qt::Key_PageUp); },
                 pictureStyle, [](const SelectionSection& s) { return QVariant(s.picture()->cornersText()->text()); } },
             { "picture opacity", picture, [](SelectionSection& s) { QTest::keyClick(s.picture()->opacity(), Qt::Key_PageDown); },
                 pictureStyle, [](const SelectionSection& s) { return QVariant(s.picture()->opacityText()->text()); } },
             { "picture shadow", picture, [](SelectionSection& s) { QTest::mouseClick(s.picture()->shadow(), Qt::LeftButton); },
                 pictureStyle, [](const SelectionSection& s) { return QVariant(s.picture()->shadow()->isChecked()); } },
             { "picture border", picture, [](SelectionSection& s) { QTest::mouseClick(s.picture()->border(), Qt::LeftButton); },
                 pictureStyle, [](const SelectionSection& s) { return QVariant(s.picture()->border()->isChecked()); } },
             { "turn right", box, [](SelectionSection& s) { QTest::mouseClick(s.rotation()->turnRight(), Qt::LeftButton); },
                 [](const Annotation& m) { return QVariant(m.effectiveRotation()); },
                 [](const SelectionSection& s) { return QVariant(s.rotation()->angle()); } },
         }) {
        // A fresh column for each case, so neither the defaults set by one control nor its undo
        // steps carry over to the next.
        Column column;
        // A second mark, so that undo never empties the list.
        column.select({ c.mark(column), markOf(AnnotationKind::circle) });
        // Everything is recorded before the action, and after the marks were committed, so the
        // commit's own undo step is already part of `undos`.
        const Annotation before = column.selected();
        const QVariant shownBefore = c.shown(*column.section());
        const QVariant defaultsBefore = c.defaults ? c.defaults(*column.model) : QVariant();
        const std::size_t undos = column.model->undoStack().size();

        c.act(*column.section());
        // Laid out before the section is looked up again, since an action may make the column
        // rebuild parts of itself. The section passed to `act` is not used after this point.
        column.layOut();
        ASSERT_NE(column.section(), nullptr) << c.name;
        EXPECT_NE(c.stored(column.selected()), c.stored(before)) << c.name;
        EXPECT_NE(c.shown(*column.section()), shownBefore) << c.name;
        if (c.defaults) {
            EXPECT_NE(c.defaults(*column.model), defaultsBefore) << c.name << ": the default";
        }
        // One click or key press must add exactly one step. None would make the change impossible
        // to undo, and two would leave it half undone after a single undo.
        EXPECT_EQ(column.model->undoStack().size(), undos + 1) << c.name;

        // Undo is checked for the mark and for what the control shows. The defaults are not
        // compared again here.
        column.model->undo();
        column.layOut();
        EXPECT_EQ(column.selected(), before) << c.name;
        EXPECT_EQ(c.shown(*column.section()), shownBefore) << c.name << ": after undo";
    }
}

TEST(SelectionSection, DeletingNamesTheMarkAndUndoBringsItBack)
{
    Column column;
    const Annotation mark = markOf(AnnotationKind::circle);
    column.select({ mark });
    QTest::mouseClick(column.section()->deleteButton(), Qt::LeftButton);
    column.layOut();
    // The circle was the only mark, so deleting it empties the list and leaves nothing selected,
    // which takes the section out of the column. Undo must bring back an equal mark and not merely
    // one of the same kind.
    EXPECT_TRUE(column.model->annotations().empty());
    EXPECT_EQ(column.section(), nullptr);
    column.model->undo();
    EXPECT_EQ(column.model->annotations(), std::vector<Annotation> { mark });
}

TEST(SelectionSection, BlueOnASkyMagnifierMakesItBlue)
{
    Column column;
    column.select({ glassLens() });
    // The blue dot is already checked before the click, as sky is shown as blue. The click must
    // write all the same: skipping it because the dot looks chosen would leave the mark sky.
    ASSERT_EQ(checkedDot(*column.section()), AnnotationColor::blue);
    QTest::mouseClick(column.section()->dots()[0], Qt::LeftButton);
    column.layOut();
    EXPECT_EQ(column.selected().color, AnnotationColor::blue);
    EXPECT_EQ(checkedDot(*column.section()), AnnotationColor::blue);
}

TEST(SelectionSection, GlassAndClassicSwapZoomAndPlacement)
{
    Column column;
    Annotation unstyled = glassLens();
    // Without a loupe style the block has to fall back to the classic look, a circle and the
    // callout placement.
    unstyled.loupe.reset();
    column.select({ unstyled });
    MagnifierBlock* block = column.section()->magnifier();
    EXPECT_EQ(block->look()->selected(), 1) << "Classic";
    EXPECT_EQ(block->shape()->selected(), 0) << "Circle";
    ASSERT_NE(block->placement(), nullptr);
    EXPECT_EQ(block->placement()->selected(), 0) << "Callout";
    EXPECT_EQ(block->look()->segment(0)->text(), QStringLiteral("Glass"));
    EXPECT_EQ(block->placement()->segment(1)->text(), QStringLiteral("In place"));

    // Goes to glass, back to classic and to glass again, so the swap is checked in both directions
    // and once more after a round trip. Zoom and placement exclude each other: one is present
    // exactly when the other is null.
    for (const auto& [look, zoomRow] : { std::pair { 0, true }, std::pair { 1, false }, std::pair { 0, true } }) {
        // The block is looked up again on each pass because switching the look changes its rows;
        // `block` from above is not used any more.
        clickSegment(column.section()->magnifier()->look(), look);
        column.layOut();
        MagnifierBlock* now = column.section()->magnifier();
        EXPECT_EQ(now->zoom() != nullptr, zoomRow) << look;
        EXPECT_EQ(now->placement() == nullptr, zoomRow) << look;
        EXPECT_EQ(now->look()->selected(), look);
        // Works because the segments stand in the order of the enum's values: glass is 0 and
        // classic is 1.
        EXPECT_EQ(int(column.selected().loupe->look), look);
    }
}

TEST(SelectionSection, OrderButtonsMovePicturesAmongPicturesOnly)
{
    Column column;
    const Annotation a = pictureLayer(column, std::nullopt);
    const Annotation b = pictureLayer(column, std::nullopt);
    const Annotation between = markOf(AnnotationKind::box);
    const auto ids = [&] {
        std::vector<QUuid> list;
        for (const Annotation& mark : column.model->annotations())
            list.push_back(mark.id);
        return list;
    };

    // Later marks lie in front. With `a` first it has no picture behind it, so it can only go
    // forward. Moving it past `b` gives b, box, a: the pictures trade places and the box keeps its
    // slot in the middle.
    column.select({ a, between, b }, 0);
    PictureBlock* block = column.section()->picture();
    EXPECT_FALSE(block->sendBackward()->isEnabled());
    EXPECT_TRUE(block->bringForward()->isEnabled());
    EXPECT_EQ(block->sendBackward()->toolTip(), QStringLiteral("Send backward"));
    EXPECT_EQ(block->bringForward()->toolTip(), QStringLiteral("Bring forward"));
    QTest::mouseClick(block->bringForward(), Qt::LeftButton);
    column.layOut();
    EXPECT_EQ(ids(), (std::vector<QUuid> { b.id, between.id, a.id }));
    EXPECT_TRUE(column.section()->picture()->sendBackward()->isEnabled());
    EXPECT_FALSE(column.section()->picture()->bringForward()->isEnabled());

    // The same starting list seen from the other picture: sending `b` backward has to end in the
    // same order as bringing `a` forward did.
    column.select({ a, between, b }, 2);
    QTest::mouseClick(column.section()->picture()->sendBackward(), Qt::LeftButton);
    column.layOut();
    EXPECT_EQ(ids(), (std::vector<QUuid> { b.id, between.id, a.id }));

    // The box behind the picture doesn't count as a neighbour, so a lone picture has both buttons
    // disabled even though it is not the first mark.
    column.select({ between, a }, 1);
    EXPECT_FALSE(column.section()->picture()->sendBackward()->isEnabled());
    EXPECT_FALSE(column.section()->picture()->bringForward()->isEnabled());
}

TEST(SelectionSection, ReplaceImageTakesAReadablePictureOnlyAndDropsADeviceItDoesNotFit)
{
    QTemporaryDir folder;
    const QString landscape = folder.filePath(QStringLiteral("landscape.png"));
    ASSERT_TRUE(filledPicture(300, 160, qRgb(200, 40, 40)).save(landscape));
    const QString broken = folder.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The PNG signature and header chunk take 33 bytes, so 60 bytes start like a real PNG but
    // break off before the picture is complete. It has to be refused by decoding, not by its name
    // or first bytes.
    file.write(pngBytes(filledPicture(40, 40)).left(60));
    file.close();
    const QString fifo = folder.filePath(QStringLiteral("fifo.png"));
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // does so here. Code that simply opened the chosen path would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Case {
        const char* name;
        QStringList chosen;
        bool replaced;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "landscape", { landscape }, true },
             { "cancelled", {}, false },
             { "truncated", { broken }, false },
             { "a FIFO", { fifo }, false },
             { "missing", { folder.filePath(QStringLiteral("gone.png")) }, false },
         }) {
        Column column;
        // A portrait picture of 390 by 844 in a phone frame. The replacement is 300 by 160, a
        // landscape that doesn't fit that device, so the device must be dropped along with the old
        // picture.
        const Annotation phone = pictureLayer(column, ImageLayerStyle { .device = DeviceFrame::Kind::phone }, QSize(390, 844));
        column.select({ phone });
        const std::vector<Annotation> before = column.model->annotations();
        // Set before the click, because the fixture's dialogs answer with this list when the
        // button asks for a file. An empty list plays the part of a cancelled dialog.
        column.fixture.dialogs().chosenFiles = c.chosen;
        QTest::mouseClick(column.section()->picture()->replace(), Qt::LeftButton);
        finishPictureLoads(); // the chosen file is decoded off the GUI thread
        column.layOut();
        // The chooser must open once in every case, and an unusable file must be ignored without
        // an alert.
        EXPECT_EQ(column.fixture.dialogs().choosers.size(), 1u) << c.name;
        EXPECT_TRUE(column.fixture.dialogs().alerts.empty()) << c.name;
        // A refused file has to leave the whole list as it was, including the picture's id, its
        // device and its frame.
        if (!c.replaced) {
            EXPECT_EQ(column.model->annotations(), before) << c.name;
            continue;
        }
        const Annotation now = column.selected();
        EXPECT_NE(now.imageID, phone.imageID) << c.name;
        EXPECT_EQ(now.imageStyle->device, std::nullopt) << c.name;
        // The new picture keeps the layer's width. The height is not checked, as the proportions
        // differ from the old picture's.
        EXPECT_NEAR(now.frame.width(), phone.frame.width(), 1e-9) << c.name;
    }
}

TEST(SelectionSection, ADraggedPopOutSizeIsOneSliderFortyWritesAndOneUndoStep)
{
    Column column;
    Annotation popOut = markOf(AnnotationKind::popOut);
    popOut.popOut = PopOutStyle { .scale = 1.2 }; // the knob in the middle
    column.select({ popOut });
    const QPointer<SelectionSection> section(column.section());
    const QPointer<ValueSlider> size(section->popOut()->size());
    const auto scale = [&] { return SelectionValues::shownPopOut(column.selected()).scale; };
    double last = scale();
    int writes = 0;
    // Counts changes of the scale and not signals, so a `changed` signal that leaves the scale
    // alone adds nothing.
    QObject::connect(column.model.get(), &EditorModel::changed, [&] {
        if (scale() != last)
            ++writes;
        last = scale();
    });
    // Taken before the press, so that the press, the moves and the release together have to fit
    // into one undo step.
    const std::size_t undos = column.model->undoStack().size();

    const QPoint start(size->width() / 2, size->height() / 2);
    QTest::mousePress(size, Qt::LeftButton, {}, start);
    writes = 0; // the press may place the knob under the pointer: a write of its own
    // The offset from the middle runs from 1 - 20 = -19 to 40 - 20 = 20. Each position differs
    // from the one before, including the first jump to the left, so each move should give one
    // write.
    for (int i = 1; i <= 40; ++i) {
        const QPointF at(start + QPoint(i - 20, 0));
        // A move event has no button of its own but must report the left one as held, or it would
        // not count as a drag. `sendEvent` delivers it at once, so no moves are merged on the way.
        QMouseEvent move(QEvent::MouseMove, at, size->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(size, &move);
    }
    // Released where the last move ended, so the release brings no new value and the count stays
    // at 40.
    QTest::mouseRelease(size, Qt::LeftButton, {}, start + QPoint(20, 0));
    column.layOut();

    EXPECT_EQ(writes, 40);
    EXPECT_EQ(column.model->undoStack().size(), undos + 1);
    // Both pointers must still be set and still be the ones in the column. A section rebuilt by
    // one of the writes would destroy the slider under the pointer and cut the drag short.
    EXPECT_TRUE(section);
    EXPECT_TRUE(size);
    EXPECT_EQ(column.section(), section.data());
    EXPECT_EQ(column.section()->popOut()->size(), size.data());
    // A single undo goes back to the scale of 1.2 from before the press, not to some value in the
    // middle of the drag.
    column.model->undo();
    EXPECT_EQ(column.selected().popOut, popOut.popOut);
}

TEST(SelectionSectionGolden, AGlassMagnifierAndAPictureLayer)
{
    Column column;
    // The source is 0.1 wide under a lens of 0.3, so the picture is taken with 3× as the chosen
    // zoom.
    column.select({ glassLens(Rect(0.1, 0.1, 0.1, 0.1)) });
    compareWithGolden(column.section()->grab().toImage(), QStringLiteral("inspector-selection-magnifier.png"));

    Annotation layer = pictureLayer(column, ImageLayerStyle { .cornerRadius = 12, .border = true, .opacity = 0.8 });
    layer.rotation = 15;
    // The second picture gives the selected layer a neighbour in front, so the image shows one
    // order button enabled and the other disabled.
    column.select({ layer, pictureLayer(column, std::nullopt) });
    compareWithGolden(column.section()->grab().toImage(), QStringLiteral("inspector-selection-picture.png"));
}

}
