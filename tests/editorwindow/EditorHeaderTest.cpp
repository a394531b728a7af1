/*
 * Exercises the editor's header bar from both sides: tests press its buttons and trigger its menu
 * actions and then read the model, or change the model and read what the widgets show. The
 * fixture's open() builds the model from a made-up capture, puts the header over it and waits for
 * the window, so it has to run before a test touches either one. Two tests at the start need no
 * window, as they check the subtitle's wording directly. The last two draw the widgets at 1x and
 * 2x and compare the pictures with stored ones, which is why their inputs are fixed.
 */
#include "editorwindow/EditorHeader.h"

#include "controls/ColorDot.h"
#include "controls/ColorGridPicker.h"
#include "controls/Popover.h"
#include "controls/ColorWellView.h"
#include "controls/IconButton.h"
#include "editor/EditorModel.h"
#include "editorwindow/ArrowToolButton.h"
#include "editorwindow/CanvasBackdrop.h"
#include "editorwindow/CapsuleButton.h"
#include "editorwindow/CopyStatus.h"
#include "editorwindow/EditorAppearance.h"
#include "editorwindow/EditorSubtitle.h"
#include "editorwindow/EditorWindowController.h"
#include "editorwindow/ToolButton.h"
#include "editorwindow/ToolCapsule.h"
#include "editorwindow/ToolColorButton.h"
#include "support/GoldenImage.h"
#include "support/SmallCapture.h"
#include "support/WidgetPicture.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace pixoranda {

namespace {

// Builds the capture of a window for the tests, with everything but the date fixed. The date is
// left to the caller because the subtitle tests need one relative to now, while the header's
// golden pictures need one that stays put.
Capture dated(QDateTime date)
{
    Capture capture = test::smallCapture();
    capture.kind = Capture::Kind::window;
    capture.appName = QStringLiteral("Notes");
    // The tags are there on purpose: a later test expects the header's title to return them as
    // literal characters, so a title treated as rich text would be noticed.
    capture.windowTitle = QStringLiteral("Shopping <b>list</b>");
    capture.date = date;
    capture.rect = Rect(0, 0, 1440, 900);
    // Twice the rect's size, as on a 2x screen. The tests expect 1440×900 in the subtitle, so a
    // subtitle that took its numbers from the image would read 2880×1800 and fail. A new QImage
    // has undefined pixels, hence the fill that follows.
    capture.image = QImage(2880, 1800, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(Qt::white);
    return capture;
}

// Holds one model and one header over it. Both pointers are null until open() has run, so every
// test of this fixture calls it first.
class EditorHeaderTest : public testing::Test {
protected:
    // Call it once per test: a second call would destroy the first model while the header made
    // from it still exists. It returns void because the ASSERT below expands to a plain return,
    // which leaves open() but not the test that called it.
    void open(Capture capture, int width)
    {
        editor = std::make_unique<EditorModel>(std::move(capture), std::nullopt, fixture.platform());
        header = std::make_unique<EditorHeader>(*editor);
        header->resize(width, 56);
        header->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(header.get()));
    }

    // The order of these three matters. Members are destroyed from the last to the first, so the
    // header goes before the model it was built on, and the model before the fixture whose
    // platform it was given.
    test::WindowFixture fixture;
    std::unique_ptr<EditorModel> editor;
    std::unique_ptr<EditorHeader> header;
};

}

// Compares beginnings and endings, since the time of day in between depends on the clock and on
// the locale's way of writing it.
TEST(EditorSubtitle, RelativeDayAndWholePoints)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_TRUE(relativeDateTimeText(now, english).startsWith(QStringLiteral("Today, "))) << relativeDateTimeText(now, english).toStdString();
    EXPECT_TRUE(relativeDateTimeText(now.addDays(-1), english).startsWith(QStringLiteral("Yesterday, ")));
    // A date with no day word of its own is written out with month, day and year.
    const QString older = relativeDateTimeText(QDateTime(QDate(2026, 12, 14), QTime(3, 25)), english);
    EXPECT_TRUE(older.startsWith(QStringLiteral("Dec 14, 2026"))) << older.toStdString();
    Capture capture = dated(now);
    // The fractions show that sizes are cut down to whole points and not rounded: 1440.7 has to
    // read 1440, where rounding would give 1441. The 900.2 would come out as 900 either way.
    capture.rect = Rect(0, 0, 1440.7, 900.2);
    EXPECT_TRUE(editorSubtitle(capture, english).endsWith(QStringLiteral(" · 1440×900")));
}

// The formatter is kept between calls: a call in another locale speaks that locale, and the first
// one's words come back with it.
TEST(EditorSubtitle, EachCallSpeaksItsOwnLocale)
{
    const QDateTime now = QDateTime::currentDateTime();
    struct Case { QLocale locale; const char* today; };
    // English comes twice with German between, so the third round fails if the formatter kept from
    // the German call is used for an English one.
    for (const auto& [locale, today] : std::initializer_list<Case> { { QLocale(QLocale::English, QLocale::UnitedStates), "Today, " },
             { QLocale(QLocale::German, QLocale::Germany), "Heute, " }, { QLocale(QLocale::English, QLocale::UnitedStates), "Today, " } }) {
        const QString text = relativeDateTimeText(now, locale);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(today))) << text.toStdString();
    }
    // One prepared for another locale (while a capture is read) changes no call's words.
    prepareRelativeDateText(QLocale(QLocale::German, QLocale::Germany));
    // The wait below empties the global thread pool. English is therefore asked for once while
    // background work may still be going on and once when none is left, and the German preparation
    // must not show in either answer.
    const QString english = relativeDateTimeText(now, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(english.startsWith(u"Today, ")) << english.toStdString();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(relativeDateTimeText(now, QLocale(QLocale::English, QLocale::UnitedStates)).startsWith(u"Today, "));
}

// The two widths stand well to either side of the point where the header changes over; where
// exactly that lies is not tested here. Going back to 1440 at the end shows that the choice is
// made again at every one of these resizes and does not stick once the header has been narrow.
TEST_F(EditorHeaderTest, FullActionsAtFullWidthCompactOnesWhenNarrow)
{
    open(dated(QDateTime::currentDateTime()), 1440);
    EXPECT_FALSE(header->showsCompactActions());
    EXPECT_EQ(header->title(), QStringLiteral("Notes – Shopping <b>list</b>"));
    EXPECT_TRUE(header->subtitle().endsWith(QStringLiteral("1440×900")));
    header->resize(1000, 56);
    EXPECT_TRUE(header->showsCompactActions());
    // Both sets of buttons exist at the same time. That lets the test read the padding and size
    // hint of the full set while the compact one is showing.
    const EditorHeader::Actions& compact = header->compactActions();
    EXPECT_EQ(compact.copy->horizontalPadding(), 9);
    EXPECT_EQ(header->fullActions().copy->horizontalPadding(), 13);
    EXPECT_EQ(compact.copy->accessibleName(), QStringLiteral("Copy"));
    // With its words gone from the bar, the compact status has to offer them as a tool tip. The
    // check after this one makes sure that the two are not equal merely because both are empty.
    EXPECT_EQ(compact.status->toolTip(), CopyStatus::text(editor->copyState())) << "its words as help";
    EXPECT_FALSE(compact.status->toolTip().isEmpty());
    EXPECT_LT(compact.status->sizeHint().width(), header->fullActions().status->sizeHint().width()) << "an icon only";
    header->resize(1440, 56);
    EXPECT_FALSE(header->showsCompactActions()) << "re-decided on resize";
}

// Goes from an untouched model to one with marks and back through undo, reading the enabled state
// of the actions after the changes that should flip it.
TEST_F(EditorHeaderTest, ActionsAreEnabledByTheModel)
{
    open(dated(QDateTime::currentDateTime()), 1440);
    const EditorHeader::Actions& actions = header->fullActions();
    EXPECT_FALSE(actions.undo->isEnabled());
    EXPECT_FALSE(actions.redo->isEnabled());
    EXPECT_FALSE(header->fitToWindowAction()->isEnabled()) << "no window frame";
    EXPECT_FALSE(header->removeAllMarksAction()->isEnabled());
    EXPECT_EQ(actions.undo->toolTip(), QStringLiteral("Undo  Ctrl+Z"));
    // Undo's accessible name includes the shortcut, unlike those in the tool capsule, where the
    // name is the bare word.
    EXPECT_EQ(actions.undo->accessibleName(), QStringLiteral("Undo  Ctrl+Z"));

    const Annotation box = Annotation::make(AnnotationKind::box, Rect(0.1, 0.1, 0.2, 0.2), AnnotationColor::red);
    // Two marks are committed in one call, so the count further down can tell one undo step from
    // two. Had Remove All Marks recorded a step for each mark, a single undo would bring back one
    // and not both.
    editor->commitAnnotations({ box, box });
    EXPECT_TRUE(actions.undo->isEnabled());
    EXPECT_FALSE(actions.redo->isEnabled());
    EXPECT_TRUE(header->removeAllMarksAction()->isEnabled());
    header->removeAllMarksAction()->trigger();
    EXPECT_TRUE(editor->annotations().empty());
    actions.undo->click();
    EXPECT_EQ(editor->annotations().size(), 2u) << "one undoable step";
    EXPECT_TRUE(actions.redo->isEnabled());

    // The inspector is showing in a new model, so one trigger hides it. The action's check mark
    // has to follow the model's state.
    header->showInspectorAction()->trigger();
    EXPECT_FALSE(editor->showsInspector());
    EXPECT_FALSE(header->showInspectorAction()->isChecked());
}

// Checks the buttons against a table first, then clicks them and watches the model, and ends with
// the arrow button, which changes its look with the arrow style.
TEST_F(EditorHeaderTest, TheToolCapsuleFollowsTheModel)
{
    open(dated(QDateTime::currentDateTime()), 1440);
    ToolCapsule& capsule = *header->toolCapsule();
    struct Place {
        std::optional<AnnotationKind> tool;
        const char* name;
        const char* tip;
        const char* symbol;
    };
    // The rows are in the order of the buttons, and the clicks below rely on it: index 0 is Select
    // and index 2 is Rectangle. Select has no annotation kind, so an empty tool stands for it.
    const Place places[] {
        { std::nullopt, "Select", "Select  V", "cursorarrow" },
        { AnnotationKind::arrow, "Arrow", "Arrow  A", "arrow.up.right" },
        { AnnotationKind::box, "Rectangle", "Rectangle  R", "rectangle" },
        { AnnotationKind::circle, "Circle", "Circle  O", "circle" },
        { AnnotationKind::highlight, "Highlighter", "Highlighter  L", "highlighter" },
        { AnnotationKind::spotlight, "Spotlight", "Spotlight  S", "light.max" },
        { AnnotationKind::popOut, "Pop Out", "Pop Out  U", "square.on.square.dashed" },
        { AnnotationKind::step, "Step", "Step  N", "1.circle" },
        { AnnotationKind::text, "Text", "Text  T", "textformat" },
        { AnnotationKind::redact, "Hide", "Hide  H", "eye.slash" },
        { AnnotationKind::magnifier, "Magnify", "Magnify  M", "plus.magnifyingglass" },
        { AnnotationKind::pencil, "Pencil", "Pencil  P", "pencil" },
    };
    // Has to stop the test on a mismatch, because the loop uses the same index for the table and
    // for the buttons.
    ASSERT_EQ(capsule.toolButtons().size(), std::size(places));
    for (size_t i = 0; i < std::size(places); ++i) {
        const ToolCapsule::ToolEntry& entry = capsule.toolButtons()[i];
        EXPECT_EQ(entry.tool, places[i].tool) << i;
        EXPECT_EQ(entry.button->accessibleName(), QString::fromUtf8(places[i].name)) << i;
        EXPECT_EQ(entry.button->toolTip(), QString::fromUtf8(places[i].tip)) << i;
        EXPECT_EQ(entry.button->symbol(), QString::fromUtf8(places[i].symbol)) << i;
        // A new model has no tool chosen, so Select, the first entry, starts out as the one
        // checked button.
        EXPECT_EQ(entry.button->isChecked(), i == 0) << i;
    }
    EXPECT_EQ(capsule.addImageButton()->toolTip(), QStringLiteral("Add Image…  I"));
    EXPECT_EQ(capsule.addImageButton()->accessibleName(), QStringLiteral("Add image"));

    int changes = 0;
    QObject::connect(editor.get(), &EditorModel::changed, [&] { ++changes; });
    capsule.toolButtons()[2].button->click();
    EXPECT_EQ(editor->tool(), AnnotationKind::box);
    EXPECT_TRUE(capsule.toolButtons()[2].button->isChecked());
    EXPECT_FALSE(capsule.toolButtons()[0].button->isChecked());
    // The click before this one was a real change and has been counted, so the counter starts
    // again from zero. An ordinary checkable button would also switch itself off when clicked a
    // second time, which the last check here rules out.
    changes = 0;
    capsule.toolButtons()[2].button->click();
    EXPECT_EQ(changes, 0) << "the current tool again changes nothing";
    EXPECT_TRUE(capsule.toolButtons()[2].button->isChecked());

    // The box is still the current tool here. Choosing the curved style from the menu therefore
    // has to do two things at once: switch to the arrow and make it curved. The symbol, tool tip
    // and name then describe the curved arrow.
    capsule.arrowButton()->curvedAction()->trigger();
    EXPECT_EQ(editor->tool(), AnnotationKind::arrow);
    EXPECT_TRUE(editor->curvedArrows());
    ToolButton* arrow = capsule.arrowButton()->arrowButton();
    EXPECT_EQ(arrow->symbol(), QStringLiteral("arrow.turn.up.right"));
    EXPECT_EQ(arrow->toolTip(), QStringLiteral("Curved Arrow  A"));
    EXPECT_EQ(arrow->accessibleName(), QStringLiteral("Curved arrow"));
    EXPECT_TRUE(arrow->isChecked());
    EXPECT_EQ(capsule.arrowButton()->styleButton()->accessibleName(), QStringLiteral("Arrow style"));
}

// Sky has no name of its own on the button: it is shown and read out as blue. The palette is
// opened with red current, so the mark in it can be told from the colour a new model starts with.
TEST_F(EditorHeaderTest, TheColourButtonShowsSkyAsBlueAndItsPaletteMarksTheColour)
{
    open(dated(QDateTime::currentDateTime()), 1440);
    ToolColorButton& colour = *header->toolCapsule()->colorButton();
    EXPECT_EQ(colour.accessibleName(), QStringLiteral("Annotation colour: blue"));
    editor->setColor(AnnotationColor::sky);
    EXPECT_EQ(colour.displayedColor(), AnnotationColor::blue);
    EXPECT_EQ(colour.accessibleName(), QStringLiteral("Annotation colour: blue"));
    editor->setColor(AnnotationColor::red);
    EXPECT_EQ(colour.accessibleName(), QStringLiteral("Annotation colour: red"));

    colour.click();
    ASSERT_NE(colour.palette(), nullptr);
    // The order of the dots counts, as they are picked by index below: 1 is red and 4 is green.
    std::vector<ColorDotButton*> dots = colour.paletteDots();
    ASSERT_EQ(dots.size(), 7u);
    EXPECT_EQ(dots[1]->accessibleName(), QStringLiteral("Red"));
    for (size_t i = 0; i < dots.size(); ++i)
        EXPECT_EQ(dots[i]->isChecked(), i == 1) << i;
    ASSERT_NE(colour.paletteWell(), nullptr);
    EXPECT_EQ(colour.paletteWell()->toolTip(), QStringLiteral("Any colour"));
    EXPECT_EQ(colour.paletteWell()->size(), QSize(44, 24));
    // Set while the palette is open, so the dots have to follow the model live and not just at the
    // moment of opening. A colour from outside the row leaves no dot checked.
    editor->setCustomColorHex(QStringLiteral("#123456"));
    for (ColorDotButton* dot : colour.paletteDots())
        EXPECT_FALSE(dot->isChecked()) << "no dot with a custom colour";

    int picked = 0;
    QObject::connect(&colour, &ToolColorButton::colorPicked, [&](AnnotationColor c) {
        EXPECT_EQ(c, AnnotationColor::green);
        ++picked;
    });
    // The count is read straight after the click, so the signal has to be sent during it. Closing
    // may take some turns of the event loop and is waited for.
    colour.paletteDots()[4]->click();
    EXPECT_EQ(picked, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return colour.palette() == nullptr; })) << "a dot picks and closes";
}

// A draft is not yet a mark, so a copy that took the picture as it stood would lose the words. The
// output is saved beforehand to prove that the copied picture differs from it.
TEST_F(EditorHeaderTest, CopyTakesTheTextBeingTyped)
{
    open(dated(QDateTime::currentDateTime()), 1440);
    editor->setTextDraft(TextDraft { .point = { 0.1, 0.1 }, .text = QStringLiteral("Typed") });
    const QImage without = editor->outputImage();
    // The copy may reach the clipboard after the click has returned. The number of earlier writes
    // is kept, so the wait ends with a new one and back() is sure to be the result of this click.
    const size_t writes = fixture.pasteboard().writes().size();
    header->fullActions().copy->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.pasteboard().writes().size() > writes; }));
    // A decoded PNG may have another pixel format than the editor's output, and QImage treats
    // images of different formats as unequal. All sides are brought to one format before they are
    // compared.
    const QImage copied = QImage::fromData(fixture.pasteboard().writes().back().png, "png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_NE(copied, without.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(copied, editor->outputImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    ASSERT_FALSE(editor->annotations().empty());
    EXPECT_EQ(editor->annotations().back().text, QStringLiteral("Typed"));
}

// Undo and Redo pressed while a text is re-edited in place: what was typed is an edit of its own,
// undone first and brought back by Redo, never lost with a mark that undo took away; Redo goes on
// beneath it and loses neither the words nor the step.
TEST_F(EditorHeaderTest, UndoAndRedoDuringAnInPlaceEditKeepTheTypedWords)
{
    open(dated(QDateTime::currentDateTime()), 1440);
    const EditorHeader::Actions& actions = header->fullActions();
    // Lists the words of the text marks in drawing-list order and leaves out other kinds. A mark
    // without text gives an empty string, so it still counts.
    const auto texts = [&] {
        std::vector<QString> found;
        for (const Annotation& mark : editor->annotations())
            if (mark.kind == AnnotationKind::text)
                found.push_back(mark.text.value_or(QString()));
        return found;
    };
    // Plays a user who opens the last mark again and types over it. There has to be a mark to
    // open. The mark is copied before editing starts, since a reference into the list might not
    // survive a change to it. The draft is read, altered and put back, which keeps its position
    // and other settings.
    const auto retype = [&](const QString& words) {
        const Annotation text = editor->annotations().back();
        editor->editTextMark(text);
        TextDraft draft = *editor->textDraft();
        draft.text = words;
        editor->setTextDraft(draft);
    };
    editor->setTextDraft(TextDraft { .point = { 0.1, 0.1 }, .text = QStringLiteral("Old words") });
    editor->commitTextDraft(false);
    ASSERT_EQ(texts(), std::vector<QString> { QStringLiteral("Old words") });

    retype(QStringLiteral("New words"));
    actions.undo->click();
    EXPECT_FALSE(editor->textDraft()) << "the edit ended before the undo";
    EXPECT_EQ(texts(), std::vector<QString> { QStringLiteral("Old words") }) << "the typing undone, the text kept";
    actions.redo->click();
    EXPECT_EQ(texts(), std::vector<QString> { QStringLiteral("New words") }) << "Redo brings the typed words back";

    // Undo past the text's own making while it is edited again: its words stay in the redo history.
    retype(QStringLiteral("Newest words"));
    // The first undo finishes the typing and takes it back, leaving "New words"; the second
    // returns to "Old words"; the third removes the mark altogether. Three redos then climb the
    // same steps to "Newest words".
    actions.undo->click();
    actions.undo->click();
    actions.undo->click();
    EXPECT_TRUE(texts().empty());
    EXPECT_FALSE(editor->textDraft());
    for (int i = 0; i < 3; ++i)
        actions.redo->click();
    EXPECT_EQ(texts(), std::vector<QString> { QStringLiteral("Newest words") });

    // Redo while editing: the step is redone beneath the text being typed, which stays open with
    // its words; finished, they are an edit of their own on top of the step.
    actions.undo->click();
    // The undo above has left "New words" with one step to redo. That step changes the mark under
    // the draft to "Newest words" and uses up the redo history, while the draft keeps "Typed
    // again".
    retype(QStringLiteral("Typed again"));
    actions.redo->click();
    ASSERT_TRUE(editor->textDraft()) << "the edit goes on";
    EXPECT_EQ(editor->textDraft()->text, QStringLiteral("Typed again"));
    EXPECT_EQ(texts(), std::vector<QString> { QStringLiteral("Newest words") }) << "the step redone";
    EXPECT_FALSE(actions.redo->isEnabled());
    editor->commitTextDraft(false);
    EXPECT_EQ(texts(), std::vector<QString> { QStringLiteral("Typed again") });
    actions.undo->click();
    EXPECT_EQ(texts(), std::vector<QString> { QStringLiteral("Newest words") });

    // Remove All Marks takes the text being typed with the rest, as one step undo brings back.
    editor->setTextDraft(TextDraft { .point = { 0.5, 0.5 }, .text = QStringLiteral("Fresh") });
    header->removeAllMarksAction()->trigger();
    EXPECT_TRUE(editor->annotations().empty());
    EXPECT_FALSE(editor->textDraft());
    actions.undo->click();
    // One undo returns both texts, although "Fresh" was still a draft when the marks were removed.
    EXPECT_EQ(texts(), (std::vector<QString> { QStringLiteral("Newest words"), QStringLiteral("Fresh") }));
}

// Draws the parts of the header one by one, so a difference points at the part that changed.
TEST_F(EditorHeaderTest, CapsulesDotsPaletteAndGridGolden)
{
    open(dated(QDateTime::currentDateTime()), 1440);
    ToolCapsule& capsule = *header->toolCapsule();
    std::vector<std::optional<AnnotationKind>> tools;
    for (const ToolCapsule::ToolEntry& entry : capsule.toolButtons())
        tools.push_back(entry.tool);
    for (const double ratio : { 1.0, 2.0 }) {
        const QString suffix = QStringLiteral("@%1x.png").arg(int(ratio));
        // Each tool selected in turn, one capsule a row.
        std::vector<QImage> rows;
        for (const std::optional<AnnotationKind>& tool : tools) {
            editor->setTool(tool);
            rows.push_back(test::widgetPicture(capsule, ratio));
        }
        // One row for each tool, stacked downwards. The first row's size is used for all, which
        // relies on the capsule keeping its size whichever tool is chosen.
        QImage sheet(rows.front().width(), rows.front().height() * int(rows.size()), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&sheet);
        for (size_t i = 0; i < rows.size(); ++i)
            painter.drawImage(0, int(i) * rows.front().height(), rows[i]);
        painter.end();
        test::compareWithGolden(sheet, QStringLiteral("editor-tool-capsules") + suffix);

        // Nine columns and two rows of 40 points, which makes 720×160 pixels at 2x. Dot i is
        // centred at 20 + 40i, so the ninth sits at 340 and, at 22 wide, ends at 351, inside the
        // 360.
        QImage dots(QSize(9 * 40, 2 * 40) * ratio, QImage::Format_ARGB32_Premultiplied);
        dots.setDevicePixelRatio(ratio);
        dots.fill(Qt::white);
        {
            // The inner block ends the painter before the image's ratio is changed and the picture
            // compared.
            QPainter dotPainter(&dots);
            for (size_t i = 0; i < allAnnotationColors.size(); ++i) {
                ColorDot::paint(dotPainter, QPointF(20 + 40 * double(i), 20), 22, allAnnotationColors[i], false);
                ColorDot::paint(dotPainter, QPointF(20 + 40 * double(i), 60), 22, allAnnotationColors[i], true);
            }
        }
        dots.setDevicePixelRatio(1);
        test::compareWithGolden(dots, QStringLiteral("editor-color-dots") + suffix);

        editor->setColor(AnnotationColor::red);
        ToolColorButton& colour = *capsule.colorButton();
        colour.click();
        ASSERT_NE(colour.palette(), nullptr);
        test::compareWithGolden(test::widgetPicture(*colour.palette()->content(), ratio), QStringLiteral("editor-palette") + suffix);
        // The palette has to be gone before the next ratio, so that the click there opens a new
        // one.
        colour.palette()->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return colour.palette() == nullptr; }));

        ColorGridPicker grid(Color { 1, 1, 1 });
        grid.adjustSize();
        test::compareWithGolden(test::widgetPicture(grid, ratio), QStringLiteral("editor-color-grid") + suffix);
    }
}

TEST_F(EditorHeaderTest, Golden)
{
    // The date line is in the user's language: the pictures are of one.
    const QLocale before;
    // The default locale belongs to the whole process, so the old one is put back at the end for
    // the tests that follow. It is set before open() so that the header is built with it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    open(dated(QDateTime(QDate(2026, 12, 14), QTime(3, 25))), 1440);
    for (const double ratio : { 1.0, 2.0 }) {
        const QString suffix = QStringLiteral("@%1x.png").arg(int(ratio));
        // Needed on the second pass too, as the first one left the header at 1000.
        header->resize(1440, 56);
        test::compareWithGolden(test::widgetPicture(*header, ratio), QStringLiteral("editor-header-full") + suffix);
        header->resize(1000, 56);
        test::compareWithGolden(test::widgetPicture(*header, ratio), QStringLiteral("editor-header-compact") + suffix);
    }
    QLocale::setDefault(before);
}

}
