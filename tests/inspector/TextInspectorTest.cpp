/*
 * Drives the text inspector's controls against a real editor model and checks both directions: a
 * click, menu pick or slider move must reach the model's text style, and a model change must reach
 * the controls. The Inspector struct builds the model from a fixture, gives it either an open text
 * draft or a committed, selected text mark, and then lays the view over it. Tests act through the
 * view and read back from the model, the remembered style or the widgets. The last test instead
 * goes through the inspector column, which decides when the text inspector exists at all.
 */
#include "inspector/TextInspector.h"

#include "controls/ColorDot.h"
#include "controls/ColorWellView.h"
#include "controls/IconButton.h"
#include "controls/InspectorSection.h"
#include "controls/RotateControls.h"
#include "controls/ValueSlider.h"
#include "inspector/FontMenus.h"
#include "inspector/InspectorView.h"
#include "inspector/TextStyleToggle.h"
#include "model/FontCatalog.h"
#include "support/EditorFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

// Takes the style by value, so a shared starting style stays untouched and an expected result
// reads as that start plus one change.
TextStyle styled(const std::function<void(TextStyle&)>& change, TextStyle style = {})
{
    change(style);
    return style;
}

// A model with a text draft open or a committed text mark selected, and the inspector over it.
struct Inspector {
    // Draft or mark must be in the model before the view is built over it, so the view has a text
    // to show from the start.
    explicit Inspector(TextStyle style = {}, AnnotationColor color = AnnotationColor::red, bool draft = true)
        : model(fixture.makeModel(CaptureSpec {}, withBackground(false)))
    {
        if (draft) {
            // The draft stays open: nothing is committed, so the model's annotation list gains no
            // entry from this branch.
            model->setTextDraft(TextDraft { .point = { 0.2, 0.2 }, .text = QStringLiteral("Words"), .style = style, .color = color });
        } else {
            Annotation text = Annotation::make(AnnotationKind::text, Rect(0.2, 0.2, 0, 0), color);
            text.text = QStringLiteral("Words");
            text.textStyle = style;
            model->commitAnnotations({ text });
            // Selecting comes after the commit, because the id has to belong to an annotation the
            // model already holds.
            model->setSelectedID(text.id);
        }
        view = std::make_unique<TextInspector>(*model);
        // The view is the connection's context object, so the connection ends with it. The lambda
        // captures this, so the struct must stay at the address where it was built.
        QObject::connect(model.get(), &EditorModel::changed, view.get(), [this] { view->refresh(); });
    }
    TextStyle shownStyle() const { return model->currentTextStyle(); }

    // Member order matters: destruction runs in reverse, so the view goes before the model it
    // refers to, and the model before the fixture that made it.
    EditorFixture fixture;
    std::unique_ptr<EditorModel> model;
    std::unique_ptr<TextInspector> view;
};

// The first installed family that does not offer `weight`, with the weights it does offer.
std::optional<QString> familyWithout(const QString& weight)
{
    // The answer depends on the fonts of the machine running the tests, so callers must assert
    // that a family was found before using it. Families that report no weights at all are skipped,
    // since they would lack the weight trivially.
    for (const QString& family : FontMenus::installedFamilies()) {
        const QStringList offered = fontWeightNames(family);
        if (!offered.isEmpty() && !offered.contains(weight))
            return family;
    }
    return std::nullopt;
}

// The assertion inside returns from this helper alone, not from the calling test, so after a
// missing item the caller carries on with the menu unchanged and its own checks fail as well.
void pick(QComboBox& menu, const QString& item)
{
    const int index = menu.findText(item);
    ASSERT_GE(index, 0) << item.toStdString();
    // Setting the index from code does not send textActivated, which Qt keeps for user choices, so
    // the signal is emitted by hand afterwards.
    menu.setCurrentIndex(index);
    emit menu.textActivated(item); // what the user's choice in the open menu sends
}

}

// Comparing the whole style, not just the touched field, catches a control that resets or drops
// the other fields. The non-default start of Semibold at 20 makes such a loss visible.
TEST(TextInspector, EachControlHandsTheWholeStyleWithOneFieldChanged)
{
    const TextStyle start = styled([](TextStyle& s) {
        s.weight = QStringLiteral("Semibold");
        s.size = 20;
    });
    const std::optional<QString> family = familyWithout(QStringLiteral("Semibold"));
    ASSERT_TRUE(family) << "no installed family without a Semibold style";
    struct Case {
        const char* name;
        std::function<void(TextInspector&)> act;
        TextStyle expected;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "family", [&](TextInspector& v) { pick(*v.familyMenu(), *family); },
                 styled([&](TextStyle& s) {
                     s.family = *family;
                     // The picked family has no Semibold, so the expected weight is whatever the
                     // resolver substitutes. Changing the family is therefore the one case where a
                     // second field may move too.
                     s.weight = resolveFontWeight(QStringLiteral("Semibold"), *family);
                 }, start) },
             { "weight", [](TextInspector& v) { pick(*v.weightMenu(), QStringLiteral("Light")); },
                 styled([](TextStyle& s) { s.weight = QStringLiteral("Light"); }, start) },
             { "slider at 15.6", [](TextInspector& v) {
                  // Maps a size to a slider position over the range 8 to 96, which is 88 wide:
                  // 15.6 lies 7.6 / 88, about 8.6 percent, along the track. The expected size is
                  // 16, so the slider hands over whole points.
                  v.sizeSlider()->setValue(int(std::lround((15.6 - 8) / 88 * ValueSlider::steps)));
              },
                 styled([](TextStyle& s) { s.size = 16; }, start) },
             { "slider at the top", [](TextInspector& v) { v.sizeSlider()->setValue(ValueSlider::steps); },
                 styled([](TextStyle& s) { s.size = 96; }, start) },
             { "stepper up", [](TextInspector& v) { v.sizeStepper()->stepUp(); }, styled([](TextStyle& s) { s.size = 21; }, start) },
             { "bold off from Semibold", [](TextInspector& v) { v.bold()->click(); },
                 styled([](TextStyle& s) { s.weight = QStringLiteral("Regular"); }, start) },
             { "italic", [](TextInspector& v) { v.italic()->click(); }, styled([](TextStyle& s) { s.italic = true; }, start) },
             { "underline", [](TextInspector& v) { v.underline()->click(); }, styled([](TextStyle& s) { s.underline = true; }, start) },
             { "strikethrough", [](TextInspector& v) { v.strikethrough()->click(); },
                 styled([](TextStyle& s) { s.strikethrough = true; }, start) },
             { "centred", [](TextInspector& v) { v.alignment(TextStyle::Alignment::center)->click(); },
                 styled([](TextStyle& s) { s.alignment = TextStyle::Alignment::center; }, start) },
         }) {
        for (const bool draft : { true, false }) {
            // A new inspector for each pass keeps one case's change from leaking into the next.
            Inspector inspector(start, AnnotationColor::red, draft);
            c.act(*inspector.view);
            EXPECT_EQ(inspector.shownStyle(), c.expected) << c.name << (draft ? " (draft)" : " (mark)");
            // The style is also remembered outside the current text, and that copy must match
            // whether a draft or a mark was edited.
            EXPECT_EQ(inspector.fixture.rememberedTextStyle(), c.expected) << c.name << ": remembered";
        }
    }
}

TEST(TextInspector, SizeReadsOutWholeAndStopsAtNinetySix)
{
    // Starts one below the limit: the first step gives 96 and the second must change nothing, with
    // model, readout, stepper and slider all agreeing on the end value.
    Inspector inspector(styled([](TextStyle& s) { s.size = 95; }));
    inspector.view->sizeStepper()->stepUp();
    inspector.view->sizeStepper()->stepUp();
    EXPECT_EQ(inspector.shownStyle().size, 96);
    EXPECT_EQ(inspector.view->sizeReadout()->text(), QStringLiteral("96 pt"));
    EXPECT_EQ(inspector.view->sizeStepper()->value(), 96);
    EXPECT_EQ(inspector.view->sizeSlider()->value(), ValueSlider::steps);
}

// Bold is a view of the weight, not a field of its own: Semibold and heavier count as on. Clicking
// does not restore an earlier weight, so Heavy goes to Regular and Medium goes to Bold.
TEST(TextInspector, BoldShowsOnFromSemiboldUpAndClickingTheCurrentAlignmentKeepsItOn)
{
    struct Case {
        const char* weight;
        bool on;
    };
    for (const auto& [weight, on] : std::initializer_list<Case> {
             { "Regular", false }, { "Medium", false }, { "Semibold", true }, { "Bold", true }, { "Heavy", true } }) {
        Inspector inspector(styled([&](TextStyle& s) { s.weight = QString::fromLatin1(weight); }));
        EXPECT_EQ(inspector.view->bold()->isChecked(), on) << weight;
        inspector.view->bold()->click();
        EXPECT_EQ(inspector.view->bold()->isChecked(), !on) << weight << ", toggled";
        EXPECT_EQ(inspector.shownStyle().weight, on ? QStringLiteral("Regular") : QStringLiteral("Bold")) << weight;
    }

    Inspector inspector;
    TextStyleToggle* left = inspector.view->alignment(TextStyle::Alignment::left);
    ASSERT_TRUE(left->isChecked());
    left->click(); // the model ignores the unchanged style; the segment must stay on
    EXPECT_TRUE(left->isChecked());
    EXPECT_FALSE(inspector.view->alignment(TextStyle::Alignment::center)->isChecked());
}

// Swatch and colour well can disagree on purpose. Sky lights the blue swatch while the well shows
// the true sky colour, and purple lights no swatch while the well still shows purple. The hex
// #336699 is 51, 102 and 153 out of 255, hence 0.2, 0.4 and 0.6. A hex that cannot be read lights
// no swatch, and the well falls back to the palette colour.
TEST(TextInspector, TheChosenSwatchIsTheTextColourWithSkyAsBlueAndNoneForACustomColour)
{
    struct Case {
        const char* name;
        AnnotationColor color;
        std::optional<QString> hex;
        std::optional<AnnotationColor> chosen;
        Color well;
    };
    for (const auto& [name, color, hex, chosen, well] : std::initializer_list<Case> {
             { "red", AnnotationColor::red, std::nullopt, AnnotationColor::red, paletteColor(AnnotationColor::red) },
             { "sky", AnnotationColor::sky, std::nullopt, AnnotationColor::blue, paletteColor(AnnotationColor::sky) },
             { "purple", AnnotationColor::purple, std::nullopt, std::nullopt, paletteColor(AnnotationColor::purple) },
             { "custom", AnnotationColor::red, QStringLiteral("#336699"), std::nullopt, Color { 0.2, 0.4, 0.6, 1 } },
             { "unreadable custom", AnnotationColor::green, QStringLiteral("#33"), std::nullopt, paletteColor(AnnotationColor::green) },
         }) {
        for (const bool draft : { true, false }) {
            Inspector inspector(styled([&](TextStyle& s) { s.colorHex = hex; }), color, draft);
            // Stays empty when no swatch is checked, which is the expected result for purple and
            // both custom cases.
            std::optional<AnnotationColor> shown;
            for (const ColorDotButton* swatch : inspector.view->swatches())
                if (swatch->isChecked()) {
                    EXPECT_FALSE(shown) << name << ": two swatches chosen";
                    shown = swatch->color();
                }
            EXPECT_EQ(shown, chosen) << name;
            EXPECT_EQ(inspector.view->customColor()->color(), well) << name;
        }
    }

    Inspector inspector;
    // Guards the fixed indexes used below.
    ASSERT_EQ(inspector.view->swatches().size(), 7u);
    inspector.view->swatches()[2]->click(); // orange
    EXPECT_EQ(inspector.model->draftColor(), AnnotationColor::orange);
    EXPECT_TRUE(inspector.view->swatches()[2]->isChecked());
}

// Uses isHidden, which reads the widget's own flag. The view is never put on screen here, so
// isVisible would be false either way.
TEST(TextInspector, HighlightAndRotationShowOnlyForACommittedSelectedText)
{
    Inspector inspector;
    EXPECT_TRUE(inspector.view->markControls()->isHidden());
    inspector.model->commitTextDraft(true);
    ASSERT_TRUE(inspector.model->isTextActive());
    EXPECT_FALSE(inspector.view->markControls()->isHidden());
    EXPECT_TRUE(inspector.view->highlightSwatchRow()->isHidden());
    EXPECT_EQ(inspector.view->highlightButton()->text(), QStringLiteral("Add highlight"));

    // Taken after the commit, so it holds just the text. The highlight then appears as a second
    // annotation beside it.
    const std::vector<Annotation> before = inspector.model->annotations();
    const size_t undoBefore = inspector.model->undoStack().size();
    inspector.view->highlightButton()->click();
    ASSERT_EQ(inspector.model->annotations().size(), 2u);
    EXPECT_EQ(inspector.view->highlightButton()->text(), QStringLiteral("Remove highlight"));
    EXPECT_FALSE(inspector.view->highlightSwatchRow()->isHidden());

    inspector.view->highlightButton()->click();
    // Removing the highlight must give back exactly the earlier list, yet it is a new undo step
    // and not a rollback: adding and removing make two steps. The selection stays on the text
    // throughout.
    EXPECT_EQ(inspector.model->annotations(), before);
    EXPECT_EQ(inspector.model->undoStack().size(), undoBefore + 2);
    EXPECT_EQ(inspector.model->selectedID(), before[0].id);

    // Editing the text again hides them while the draft is open.
    inspector.model->editTextMark(before[0]);
    EXPECT_TRUE(inspector.view->markControls()->isHidden());
}

TEST(TextInspector, HighlightSwatchesAndWellFollowTheHighlightAndAreNamedApartFromTextColours)
{
    Inspector inspector({}, AnnotationColor::red, false);
    // The highlight is looked up through the id of the text it belongs to, so the id is kept
    // before anything else changes.
    const QUuid text = *inspector.model->selectedID();
    inspector.view->highlightButton()->click();
    const std::vector<ColorDotButton*>& swatches = inspector.view->highlightSwatches();
    ASSERT_EQ(swatches.size(), 7u);
    // Both rows offer the same colours, so the accessible name is what tells a screen reader user
    // which row a swatch is in.
    EXPECT_EQ(swatches[3]->accessibleName(), QStringLiteral("Highlight yellow"));
    EXPECT_EQ(inspector.view->swatches()[3]->accessibleName(), QStringLiteral("Yellow"));

    swatches[4]->click(); // green
    EXPECT_EQ(inspector.model->highlightMark(text)->color, AnnotationColor::green);
    EXPECT_TRUE(swatches[4]->isChecked());
    EXPECT_EQ(inspector.view->highlightColor()->color(), paletteColor(AnnotationColor::green));

    // Emits the well's signal directly, standing in for a choice in a colour dialog. The
    // components 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153, stored as #336699.
    emit inspector.view->highlightColor()->colorChosen(Color { 0.2, 0.4, 0.6, 1 });
    EXPECT_EQ(inspector.model->highlightMark(text)->colorHex, QStringLiteral("#336699"));
    for (const ColorDotButton* swatch : swatches)
        EXPECT_FALSE(swatch->isChecked());
    // The extra parentheses keep the preprocessor from splitting the braced colour into several
    // macro arguments.
    EXPECT_EQ(inspector.view->highlightColor()->color(), (Color { 0.2, 0.4, 0.6, 1 }));
}

TEST(TextInspector, RotationAndDeleteActOnTheSelectedText)
{
    Inspector inspector({}, AnnotationColor::red, false);
    inspector.view->rotateControls()->turnRight()->click();
    // One turn to the right adds 15 to the mark's rotation, and the control's own angle must
    // follow.
    EXPECT_EQ(inspector.model->annotations()[0].rotation, 15);
    EXPECT_EQ(inspector.view->rotateControls()->angle(), 15);

    inspector.view->deleteButton()->click();
    EXPECT_TRUE(inspector.model->annotations().empty());
    EXPECT_FALSE(inspector.model->isTextActive());
}

TEST(FontMenus, FamiliesAreReadOnceAndMenusAreNotRebuiltByOtherChanges)
{
    Inspector first;
    Inspector second;
    // Two inspectors are alive, and the count must still be one: the installed families are
    // shared, not read per menu. The count is not reset here, so it also covers reads by tests run
    // earlier in the same process.
    EXPECT_EQ(FontMenus::installedFamilyReads(), 1);
    FontMenus::Family* family = second.view->familyMenu();
    EXPECT_EQ(family->itemText(0), systemFontName);
    EXPECT_EQ(family->count(), FontMenus::installedFamilies().size() + 2); // "SF Pro" and the separator
    EXPECT_EQ(family->currentText(), systemFontName);

    FontMenus::Weight* weight = second.view->weightMenu();
    // Baselines taken after construction, so the checks below count just what later changes cause.
    const int rebuilds = weight->rebuilds();
    const int selections = family->selectionChanges();
    second.view->italic()->click();
    second.view->swatches()[0]->click();
    second.view->sizeStepper()->stepUp();
    EXPECT_EQ(weight->rebuilds(), rebuilds);
    EXPECT_EQ(family->selectionChanges(), selections);

    // Moves the menu without sending a user choice, so the pick that follows has to set both the
    // shown item and the style.
    second.view->weightMenu()->setCurrentIndex(0);
    pick(*weight, QStringLiteral("Light"));
    // Choosing a weight moves the selection within the same list; the list itself depends on the
    // family alone.
    EXPECT_EQ(weight->rebuilds(), rebuilds);
    EXPECT_EQ(weight->currentText(), QStringLiteral("Light"));

    // A family without Light forces the current weight to be replaced, so the menu needs new items
    // and a new selection at once, in a single rebuild.
    const std::optional<QString> other = familyWithout(QStringLiteral("Light"));
    ASSERT_TRUE(other);
    pick(*family, *other);
    EXPECT_EQ(weight->rebuilds(), rebuilds + 1);
    EXPECT_EQ(family->selectionChanges(), selections + 1);
    QStringList items;
    for (int i = 0; i < weight->count(); ++i)
        items << weight->itemText(i);
    EXPECT_EQ(items, fontWeightNames(*other));
    // The menu must show the weight the model settled on, not the Light that is no longer offered.
    EXPECT_EQ(weight->currentText(), second.shownStyle().weight);
}

TEST(TextInspector, TheColumnShowsItWhileTextIsActiveAndFollowsTheModel)
{
    EditorFixture fixture;
    auto model = fixture.makeModel(CaptureSpec {}, withBackground(false));
    QWidget window;
    // Declared after its parent window, so it is destroyed first and takes itself out of the
    // parent, which then does not delete it a second time.
    InspectorView column(*model, &window);
    model->setTextDraft(TextDraft { .point = { 0.3, 0.3 }, .text = QStringLiteral("Note") });
    TextInspector* shown = column.textInspector();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->section()->title(), QStringLiteral("Text"));

    TextStyle style = model->currentTextStyle();
    style.size = 40;
    // The change comes from the model and not from a control, so the readout can be right only if
    // the column passes model changes on.
    model->setTextStyle(style);
    EXPECT_EQ(shown->sizeReadout()->text(), QStringLiteral("40 pt"));

    model->commitTextDraft(true);
    // Asks the column again instead of reusing the earlier pointer, so the test does not depend on
    // the same widget surviving the commit.
    ASSERT_NE(column.textInspector(), nullptr);
    EXPECT_FALSE(column.textInspector()->markControls()->isHidden());
    EXPECT_EQ(column.textInspector()->sizeReadout()->text(), QStringLiteral("40 pt"));
    // With neither a draft nor a selected text left, the column must offer no text inspector.
    model->setSelectedID(std::nullopt);
    EXPECT_EQ(column.textInspector(), nullptr);
}

}
