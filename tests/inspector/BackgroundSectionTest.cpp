/*
 * Exercises the Background section of the inspector column through its widgets and checks the
 * outcome in the editor model, the stored recents and the rendered output. A click in the inline
 * grid or the popover's panel changes the model's style, and the tests then read the widgets back
 * to see that they followed. File choices come from a fake chooser, and signal counts are compared
 * with those of a twin model. The panel exists while the popover is open, so tests open the
 * popover before using it.
 */
#include "controls/HexColorField.h"
#include "controls/Popover.h"
#include "controls/ToggleSwitch.h"
#include "inspector/BackgroundChoices.h"
#include "inspector/BackgroundImageChooser.h"
#include "inspector/BackgroundSection.h"
#include "inspector/BackgroundsPanel.h"
#include "inspector/ColorDialogWell.h"
#include "inspector/SegmentedPicker.h"
#include "inspector/SwatchCell.h"
#include "inspector/SwatchGrid.h"
#include "platform/Preferences.h"
#include "support/ColumnFixture.h"

#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace pixoranda::test {

namespace {

// Answers with a path set beforehand instead of opening a dialog; an empty optional plays a
// cancelled choice. The section is handed a reference, so tests keep the chooser alive while they
// click.
class FakeChooser final : public BackgroundImageChooser {
public:
    std::optional<QString> choosePicture(QWidget*) override
    {
        ++asked;
        return answer;
    }
    std::optional<QString> answer;
    int asked = 0;
};

FrameStyle ofKind(FrameStyle::Kind kind, bool on = true)
{
    FrameStyle style = withBackground(on);
    style.kind = kind;
    return style;
}

BackgroundSection& backgroundSection(ColumnFixture& column)
{
    BackgroundSection* section = column.section<BackgroundSection>(QStringLiteral("Background"));
    // A gtest ASSERT needs a function returning void, so a missing section is reported by
    // throwing, which fails the test instead of dereferencing null.
    if (!section)
        throw std::runtime_error("no Background section");
    return *section;
}

// Keeps the grid's display order, so comparisons check which choice leads as well as which are
// present.
std::vector<int> shownIndexes(const SwatchGrid& grid)
{
    std::vector<int> indexes;
    for (const SwatchCell* cell : grid.cells())
        indexes.push_back(cell->index());
    return indexes;
}

// Both ends are included: 0 through 10 gives eleven indexes, and a start beyond the end gives an
// empty list.
std::vector<int> range(int from, int through)
{
    std::vector<int> indexes;
    for (int i = from; i <= through; ++i)
        indexes.push_back(i);
    return indexes;
}

std::vector<int> storedRecents(EditorModel& model, FrameStyle::Kind kind)
{
    // Nothing stored yields an empty list. A stored value that does not convert to a list of
    // integers makes get throw, so this suits recents the section itself has written.
    const std::optional<Json> stored = model.preferences().jsonValue(FrameStyle::recentsKey(kind));
    return stored ? stored->get<std::vector<int>>() : std::vector<int> {};
}

// Counts the model's change signals for one action.
int changesOf(EditorModel& model, const std::function<void()>& action)
{
    // The spy lives just for this call, so signals sent after the action returns are not counted.
    QSignalSpy changes(&model, &EditorModel::changed);
    action();
    return int(changes.size());
}

// How many signals the model sends for that many plain style assignments, counted on a twin.
int changesOfAssignments(EditorFixture& fixture, const EditorModel& like, int assignments)
{
    // The twin starts from the same capture and style, but its assignments leave the model under
    // test untouched. Measuring the count avoids fixing how many signals one assignment sends.
    auto twin = fixture.makeModel(like.capture(), like.style());
    return changesOf(*twin, [&] {
        for (int i = 0; i < assignments; ++i) {
            FrameStyle style = twin->style();
            // Padding alternates, so two assignments write large and then small; the second is a
            // real change and not a repeat of the first.
            style.padding = i % 2 ? FrameStyle::Padding::small : FrameStyle::Padding::large;
            twin->setStyle(style);
        }
    });
}

void commitHex(HexColorField& field, const QString& hex)
{
    // Setting the text from code does not send the line edit's returnPressed signal, so the Return
    // key below is what commits the colour.
    field.field()->setText(hex);
    QTest::keyClick(field.field(), Qt::Key_Return);
}

}

// Covers the order of the inline grid for colours, then for pictures before and after a custom
// picture exists.
TEST(BackgroundSection, TheInlineGridLeadsWithRecentChoicesAndOffersAPictureOnlyOnceChosen)
{
    ColumnFixture column(makeCapture(), ofKind(FrameStyle::Kind::color));
    BackgroundSection& section = backgroundSection(column);
    EXPECT_EQ(shownIndexes(*section.swatches()), range(0, 10));
    EXPECT_FALSE(section.moreCell()->isHidden());
    EXPECT_EQ(section.moreCell()->toolTip(), QStringLiteral("More backgrounds"));
    EXPECT_TRUE(section.swatches()->cell(0)->ringed());

    section.showAllBackgrounds();
    ASSERT_NE(section.panel(), nullptr);
    section.panel()->grid()->cell(12)->click();
    EXPECT_EQ(column.model->style().colorIndex, 12);
    EXPECT_NE(section.popover(), nullptr) << "the popover stays open after a choice";
    // The new choice takes the first place and the grid keeps its eleven cells: 12, then 0 through
    // 9, with 10 pushed out.
    std::vector<int> expected { 12 };
    for (int i = 0; i <= 9; ++i)
        expected.push_back(i);
    EXPECT_EQ(shownIndexes(*section.swatches()), expected);
    EXPECT_TRUE(section.swatches()->cell(12)->ringed());
    EXPECT_FALSE(section.swatches()->cell(0)->ringed());
    EXPECT_EQ(column.view->recentsVersion, 1);

    // A picture kind without a picture: the custom choice is nowhere, even when remembered.
    ColumnFixture image(makeCapture(), ofKind(FrameStyle::Kind::image));
    // These recents go straight to the preferences and not through a click, so the version is
    // raised by hand and the same style is set again to make the section reread them.
    FrameStyle::rememberRecent(FrameStyle::Kind::image, 3, image.model->preferences());
    FrameStyle::rememberRecent(FrameStyle::Kind::image, FrameStyle::customIndex, image.model->preferences());
    image.view->recentsVersion++;
    image.model->setStyle(image.model->style()); // refreshes
    BackgroundSection& pictures = backgroundSection(image);
    // Preset 3 moves to the front and is not repeated in its usual place. The custom index was
    // remembered after it but is left out because the style has no picture path.
    EXPECT_EQ(shownIndexes(*pictures.swatches()), (std::vector<int> { 3, 0, 1, 2, 4, 5, 6, 7, 8 }));
    pictures.showAllBackgrounds();
    EXPECT_EQ(shownIndexes(*pictures.panel()->grid()), range(0, 8));
    EXPECT_EQ(pictures.panel()->title()->text(), QStringLiteral("Images"));

    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("beach.png"));
    ASSERT_TRUE(filledPicture(40, 30).save(png));
    FakeChooser chooser;
    chooser.answer = png;
    pictures.setImageChooser(chooser);
    // The click asks the fake chooser, and the accepted path makes the custom choice available, so
    // it now leads the inline grid.
    pictures.panel()->chooseImage()->click();
    EXPECT_EQ(image.model->style().customImagePath, png);
    EXPECT_EQ(image.model->style().imageIndex, FrameStyle::customIndex);
    ASSERT_FALSE(pictures.swatches()->cells().empty());
    EXPECT_EQ(pictures.swatches()->cells().front()->index(), FrameStyle::customIndex);
    EXPECT_EQ(pictures.swatches()->cells().front()->toolTip(), QStringLiteral("Your image"));
    EXPECT_TRUE(pictures.swatches()->cells().front()->ringed());
}

TEST(BackgroundSection, StoredRecentsThatAreNoListOfPresetsAreLeftOut)
{
    // The values are a string, an object, a list with a fraction and a text, and a list of
    // integers where just 7 lies within the presets 0 through 14.
    for (const Json& stored : { Json("12"), Json { { "a", 1 } }, Json { 1.5, "x" }, Json { 40, -1, 7, 1000 } }) {
        EditorFixture fixture;
        fixture.preferences().setJson(FrameStyle::recentsKey(FrameStyle::Kind::color), stored);
        auto model = fixture.makeModel(makeCapture(), ofKind(FrameStyle::Kind::color));
        const std::vector<int> shown = BackgroundChoices::inlineIndexes(model->style(), model->preferences());
        // Bad entries must not cost cells: the grid still fills up to eleven from the presets.
        EXPECT_EQ(shown.size(), 11u) << stored.dump();
        for (const int index : shown)
            EXPECT_TRUE(index >= 0 && index < 15) << stored.dump() << " " << index;
    }
}

// The style starts with the background off, so one click has to switch it on and pick the gradient
// together. Two separate assignments would send more signals than the twin's single one and could
// add an extra undo or redraw step for listeners.
TEST(BackgroundSection, ASwatchTurnsTheBackgroundOnInOneAssignment)
{
    ColumnFixture column(makeCapture(), ofKind(FrameStyle::Kind::gradient, false));
    EditorModel& model = *column.model;
    BackgroundSection& section = backgroundSection(column);
    EXPECT_TRUE(section.swatches()->cell(0)->ringed()) << "ringed with the background off too";
    const int expected = changesOfAssignments(column.fixture, model, 1);
    EXPECT_EQ(changesOf(model, [&] { section.swatches()->cell(4)->click(); }), expected);
    EXPECT_TRUE(model.style().backgroundOn);
    EXPECT_EQ(model.style().gradientIndex, 4);
    EXPECT_EQ(storedRecents(model, FrameStyle::Kind::gradient), (std::vector<int> { 4 }));
}

TEST(BackgroundSection, ACustomColourAssignsTwiceLeadsTheGridAndRecentsStayAt24)
{
    ColumnFixture column(makeCapture(), ofKind(FrameStyle::Kind::color));
    EditorModel& model = *column.model;
    // Thirty entries are stored, more than the limit. Adding the custom choice in front would make
    // 31, so the stored list has to be cut to 24.
    model.preferences().setJson(FrameStyle::recentsKey(FrameStyle::Kind::color), Json(range(100, 129)));
    BackgroundSection& section = backgroundSection(column);
    section.showAllBackgrounds();
    BackgroundsPanel* panel = section.panel();
    ASSERT_NE(panel->customColor(), nullptr);
    EXPECT_EQ(panel->title()->text(), QStringLiteral("Colours"));
    // The panel lists the fifteen presets in order with the custom cell last, unlike the inline
    // grid, where a recent custom choice comes first.
    EXPECT_EQ(shownIndexes(*panel->grid()), [] {
        std::vector<int> all = range(0, 14);
        all.push_back(FrameStyle::customIndex);
        return all;
    }());
    EXPECT_EQ(panel->grid()->cell(FrameStyle::customIndex)->toolTip(), QStringLiteral("Custom"));

    // A committed hex colour changes both the custom colour and the selected index, and the
    // expected count is that of two assignments.
    const int expected = changesOfAssignments(column.fixture, model, 2);
    EXPECT_EQ(changesOf(model, [&] { commitHex(*panel->customColor(), QStringLiteral("#FF5A1F")); }), expected);
    EXPECT_EQ(model.style().customColor, RGB::fromHexValue(0xFF5A1F));
    EXPECT_EQ(model.style().colorIndex, FrameStyle::customIndex);
    const std::vector<int> recents = storedRecents(model, FrameStyle::Kind::color);
    EXPECT_EQ(recents.size(), 24u);
    EXPECT_EQ(recents.front(), FrameStyle::customIndex);
    ASSERT_FALSE(section.swatches()->cells().empty());
    EXPECT_EQ(section.swatches()->cells().front()->index(), FrameStyle::customIndex);
    EXPECT_TRUE(section.swatches()->cells().front()->ringed());
    // The index alone would not show a stale picture, so a pixel inside the swatch is compared
    // with the committed colour.
    EXPECT_EQ(section.swatches()->cells().front()->image().pixel(32, 32), qRgb(0xFF, 0x5A, 0x1F)) << "the swatch shows the new colour";
    EXPECT_TRUE(panel->grid()->cell(FrameStyle::customIndex)->ringed());

    // Another kind and back: each kind keeps its own choice.
    section.kindPicker()->segment(int(FrameStyle::Kind::gradient))->click();
    EXPECT_EQ(model.style().kind, FrameStyle::Kind::gradient);
    // The panel pointer is still used after the kind changes, so switching kinds must update the
    // open panel and not replace it.
    EXPECT_EQ(panel->title()->text(), QStringLiteral("Gradients"));
    section.kindPicker()->segment(int(FrameStyle::Kind::color))->click();
    EXPECT_EQ(model.style().colorIndex, FrameStyle::customIndex);
    EXPECT_EQ(model.style().customColor, RGB::fromHexValue(0xFF5A1F));

    section.popover()->close();
    // Events queued by closing are delivered before the checks. The local panel pointer must not
    // be used from here on.
    QCoreApplication::processEvents();
    EXPECT_FALSE(column.view->showsAllBackgrounds);
    EXPECT_EQ(section.panel(), nullptr);
}

TEST(BackgroundSection, GradientWellsShowTheDrawnEndsAndWriteTwoColours)
{
    // The stored gradient may hold a number of colours other than two; from and to are the ends
    // the wells should show for it.
    struct Case {
        const char* name;
        std::vector<RGB> stored;
        RGB from;
        RGB to;
    };
    const RGB red = RGB::fromHexValue(0xFF0000);
    const RGB green = RGB::fromHexValue(0x00FF00);
    // One colour serves as both ends, an empty list falls back to white and a default RGB, and
    // three colours show the first and last, skipping the middle one.
    for (const Case& c : std::initializer_list<Case> {
             { "one colour", { red }, red, red },
             { "none", {}, RGB::white(), RGB {} },
             { "three colours", { red, RGB::white(), green }, red, green },
         }) {
        FrameStyle style = ofKind(FrameStyle::Kind::gradient);
        style.customGradient = c.stored;
        ColumnFixture column(makeCapture(), style);
        EditorModel& model = *column.model;
        BackgroundSection& section = backgroundSection(column);
        section.showAllBackgrounds();
        BackgroundsPanel* panel = section.panel();
        ASSERT_NE(panel->well(0), nullptr) << c.name;
        EXPECT_EQ(panel->well(0)->color(), c.from.color()) << c.name;
        EXPECT_EQ(panel->well(1)->color(), c.to.color()) << c.name;
        EXPECT_EQ(shownIndexes(*panel->grid()).size(), 18u) << "17 presets and the custom one";

        panel->well(1)->click();
        QColorDialog* dialog = panel->well(1)->dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
        EXPECT_FALSE(dialog->isModal());
        EXPECT_EQ(dialog->parentWidget(), &column.window) << "the editor's window, not the popover's";
        // Changing the current colour, without accepting the dialog, is enough to reach the model.
        dialog->setCurrentColor(QColor(0, 0, 255));
        // Editing one end rewrites the gradient as exactly two colours. With red, white and green
        // stored, choosing blue for the second well gives red and blue: the white is dropped and
        // the first end kept. Channels run from 0 to 1, so 255 becomes 1.
        EXPECT_EQ(model.style().customGradient, (std::vector<RGB> { c.from, RGB { 0, 0, 1 } })) << c.name;
        EXPECT_EQ(model.style().gradientIndex, FrameStyle::customIndex);
        EXPECT_EQ(storedRecents(model, FrameStyle::Kind::gradient).front(), FrameStyle::customIndex);
        dialog->setCurrentColor(QColor(0, 255, 0));
        EXPECT_EQ(model.style().customGradient.back(), green) << "applied live";

        // Closing may delete the dialog or merely hide it. The QPointer lets the check accept
        // either without touching freed memory.
        const QPointer<QColorDialog> tracked(dialog);
        section.popover()->close();
        QTest::qWait(10);
        EXPECT_FALSE(tracked && tracked->isVisible()) << "the dialog closes with the popover";
    }
}

TEST(BackgroundSection, ChooseImageTakesOnlyAFileThatReadsAsAPicture)
{
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("beach.png"));
    ASSERT_TRUE(filledPicture(64, 48, qRgb(250, 20, 20)).save(png));
    // The name ends in .png but the content is text, so the suffix alone must not get a file
    // accepted.
    const QString text = folder.filePath(QStringLiteral("notes.png"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("these are no pixels\n");
    }
    // A plain blocking open of a pipe with no writer would wait forever, so a chooser result that
    // is not a regular file has to be refused without hanging.
    const QString fifo = folder.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    for (const std::optional<QString>& refused : { std::optional(text), std::optional(fifo), std::optional<QString>() }) {
        ColumnFixture column(makeCapture(), ofKind(FrameStyle::Kind::image));
        BackgroundSection& section = backgroundSection(column);
        FakeChooser chooser;
        chooser.answer = refused;
        section.setImageChooser(chooser);
        section.showAllBackgrounds();
        // A refused or cancelled choice must leave the whole style as it was, and must neither
        // store a recent nor raise the recents version.
        const FrameStyle before = column.model->style();
        section.panel()->chooseImage()->click();
        EXPECT_EQ(chooser.asked, 1);
        EXPECT_EQ(column.model->style(), before) << refused.value_or("cancel").toStdString();
        EXPECT_TRUE(storedRecents(*column.model, FrameStyle::Kind::image).empty());
        EXPECT_EQ(column.view->recentsVersion, 0);
    }

    // The accepted picture starts from a background that is off, so choosing it must also switch
    // the background on.
    ColumnFixture column(makeCapture(), ofKind(FrameStyle::Kind::image, false));
    EditorModel& model = *column.model;
    const QImage before = model.outputImage();
    BackgroundSection& section = backgroundSection(column);
    FakeChooser chooser;
    chooser.answer = png;
    section.setImageChooser(chooser);
    section.showAllBackgrounds();
    section.panel()->chooseImage()->click();
    EXPECT_TRUE(model.style().backgroundOn);
    EXPECT_EQ(model.style().customImagePath, png);
    const QImage after = model.outputImage();
    EXPECT_NE(after.size(), before.size()) << "the backdrop now frames the shot";
    // Halfway down at x 40 the output shows the backdrop beside the shot, so the pixel carries the
    // chosen picture's colour.
    EXPECT_EQ(QColor(after.pixel(40, after.height() / 2)).rgb(), qRgb(250, 20, 20)) << "drawn from the chosen picture";
}

TEST(BackgroundSection, TheNoteCountsHiddenCanvasMarksAndTheCentreButtonFollowsTheOffset)
{
    EXPECT_EQ(BackgroundChoices::hiddenMarksNote(1), QStringLiteral("1 mark on the background is hidden while it's off."));
    EXPECT_EQ(BackgroundChoices::hiddenMarksNote(3), QStringLiteral("3 marks on the background are hidden while it's off."));

    ColumnFixture column;
    EditorModel& model = *column.model;
    BackgroundSection& section = backgroundSection(column);
    // isVisibleTo asks whether the note would show if its section did, so the answer does not
    // depend on the window being on screen.
    EXPECT_TRUE(!section.hiddenMarksNote()->isVisibleTo(&section));
    for (const int count : { 1, 3 }) {
        std::vector<Annotation> marks;
        // Marks sit 0.05 apart and are 0.04 wide, so three start at 0.02, 0.07 and 0.12 without
        // overlapping.
        for (int i = 0; i < count; ++i)
            marks.push_back(onCanvas(box(Rect(0.02 + 0.05 * i, 0.02, 0.04, 0.04))));
        model.commitAnnotations(marks);
        QTest::mouseClick(section.section()->header()->toggle(), Qt::LeftButton);
        ASSERT_FALSE(model.style().backgroundOn);
        ColumnFixture::layOut();
        EXPECT_FALSE(!section.hiddenMarksNote()->isVisibleTo(&section)) << count;
        EXPECT_EQ(section.hiddenMarksNote()->text(), BackgroundChoices::hiddenMarksNote(count));
        // Switching the background on again also restores the state the next count starts from,
        // since its first click must turn it off.
        QTest::mouseClick(section.section()->header()->toggle(), Qt::LeftButton);
        EXPECT_TRUE(!section.hiddenMarksNote()->isVisibleTo(&section)) << "no note with the background on";
    }

    EXPECT_TRUE(section.centreButton()->isHidden());
    EXPECT_FALSE(section.dragHint()->isHidden());
    // The centre button and the drag hint take turns: a nonzero offset shows the button, and
    // centring resets the offset to zero and brings the hint back.
    model.setShotOffset({ 30, 0 });
    EXPECT_FALSE(section.centreButton()->isHidden());
    EXPECT_TRUE(section.dragHint()->isHidden());
    section.centreButton()->click();
    EXPECT_EQ(model.shotOffset(), (Size { 0, 0 }));
    EXPECT_TRUE(section.centreButton()->isHidden());
    EXPECT_FALSE(section.dragHint()->isHidden());

    section.paddingPicker()->segment(int(FrameStyle::Padding::large))->click();
    EXPECT_EQ(model.style().padding, FrameStyle::Padding::large);
    EXPECT_EQ(section.paddingPicker()->segment(int(FrameStyle::Padding::small))->text(), QStringLiteral("S"));
    // The starting value is read first, so the check holds whichever way auto balance is set by
    // default.
    const bool balanced = model.style().autoBalance;
    QTest::mouseClick(section.autoBalance(), Qt::LeftButton);
    EXPECT_EQ(model.style().autoBalance, !balanced);
    EXPECT_EQ(section.autoBalance()->isChecked(), !balanced);
}

}
