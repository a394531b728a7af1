/*
 * Types into the text field of an open draft and checks what reaches the draft, the field's
 * document and the committed mark. Some tests make a bare CalloutTextEditor and watch its signals;
 * the others use DraftField, where a real canvas in an active window creates the field as soon as
 * the model gets a draft. Keys then travel from the field into the draft, while style changes
 * travel from the model back to the field. Finishing commits the draft as a mark and takes the
 * field off the canvas, so whatever a test wants from the field must be read before that.
 */
#include "editorwindow/CalloutTextEditor.h"

#include "editor/EditorModel.h"
#include "editorwindow/ScreenshotCanvas.h"
#include "inspector/TextInspector.h"
#include "inspector/TextStyleToggle.h"
#include "model/TextBlock.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace pixoranda {

namespace {

// A 600 × 400 point shot, so wrap widths are easy to reckon: a text at x = 0.5 wraps at 290.
Capture plainCapture()
{
    Capture capture;
    capture.image = QImage(600, 400, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(QColor(200, 210, 220));
    // As many points as pixels, so one point is one pixel at zoom 1.
    capture.rect = Rect(0, 0, 600, 400);
    return capture;
}

FrameStyle noBackground()
{
    FrameStyle style;
    style.backgroundOn = false;
    return style;
}

// A model with an open draft on the real canvas, which lays the field in the draft's frame.
struct DraftField {
    explicit DraftField(QString text = {}, TextStyle style = {}, double zoom = 1, Point point = { 0.5, 0.2 })
        : model(std::make_unique<EditorModel>(plainCapture(), noBackground(), fixture.platform()))
    {
        canvas = new ScreenshotCanvas(*model, &window);
        canvas->setGeometry(0, 0, 800, 600);
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        // The window has to be active before the draft opens, because the tests rely on the field
        // getting the keyboard focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Set before the draft, since changing the zoom ends an open one.
        model->setZoom(zoom);
        model->setTextDraft(TextDraft { .point = point, .text = std::move(text), .style = std::move(style) });
        field = canvas->textField();
        EXPECT_NE(field, nullptr);
        QCoreApplication::processEvents(); // the field takes the keys one turn after it is made
    }
    // Without a draft this gives a marker text, so a comparison fails with a readable message
    // instead of reading an empty optional.
    QString draftText() const { return model->textDraft() ? model->textDraft()->text : QStringLiteral("<no draft>"); }

    // The order of the members matters: the model is built on the fixture's platform, and the
    // window, which owns the canvas, is destroyed before the model to which the canvas refers.
    test::WindowFixture fixture;
    std::unique_ptr<EditorModel> model;
    QWidget window;
    ScreenshotCanvas* canvas;
    CalloutTextEditor* field;
};

// The field's lines as it shows them, each line's characters without its line break.
QStringList fieldLines(CalloutTextEditor& field)
{
    QStringList lines;
    for (QTextBlock block = field.document()->firstBlock(); block.isValid(); block = block.next()) {
        // The layout holds one entry for each wrapped line, with its start counted from the
        // beginning of the block.
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i)
            lines << block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength());
    }
    return lines;
}

// The same list for a laid-out mark, to compare with what the field showed.
QStringList blockLines(const TextBlock& block)
{
    QStringList lines;
    for (const TextBlock::Line& line : block.lines())
        lines << line.text;
    return lines;
}

}

TEST(CalloutTextEditor, ReturnAndEscapeFinishWhileModifiedReturnsBreakTheLine)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        int finishes;
    };
    // The keypad flag alone does not count as a modifier, so Enter on the keypad finishes;
    // together with Shift it breaks the line. The expected texts also show that the caret starts
    // behind "ab".
    for (const auto& [key, modifiers, text, finishes] : std::initializer_list<Case> {
             { Qt::Key_Return, {}, "ab", 1 },
             { Qt::Key_Enter, Qt::KeypadModifier, "ab", 1 },
             { Qt::Key_Escape, {}, "ab", 1 },
             { Qt::Key_Return, Qt::ShiftModifier, "ab\n", 0 },
             { Qt::Key_Return, Qt::AltModifier, "ab\n", 0 },
             { Qt::Key_Return, Qt::ControlModifier, "ab\n", 0 },
             { Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier, "ab\n", 0 },
             { Qt::Key_X, {}, "abx", 0 },
         }) {
        CalloutTextEditor field({ .text = "ab", .wrapWidth = 200 });
        QCoreApplication::processEvents();
        QSignalSpy finished(&field, &CalloutTextEditor::finishRequested);
        QSignalSpy edited(&field, &CalloutTextEditor::textEdited);
        QTest::keyClick(&field, Qt::Key(key), modifiers);
        EXPECT_EQ(finished.count(), finishes) << key << " " << modifiers;
        // If nothing was edited there is no signal to read, and the text is still the initial one.
        const QString shown = edited.isEmpty() ? QStringLiteral("ab") : edited.last().at(0).toString();
        EXPECT_EQ(shown, text) << key << " " << modifiers;
    }
}

TEST(CalloutTextEditor, AFinishCommitsTheDraftAndSelectsTheTextMark)
{
    // A finish closes the draft, so each key gets a window and model of its own.
    for (const int key : { int(Qt::Key_Return), int(Qt::Key_Escape) }) {
        DraftField draft(QStringLiteral("Label"));
        QTest::keyClick(draft.field, Qt::Key(key));
        ASSERT_FALSE(draft.model->textDraft());
        ASSERT_EQ(draft.model->annotations().size(), 1u);
        EXPECT_EQ(draft.model->annotations()[0].text, QStringLiteral("Label"));
        EXPECT_EQ(draft.model->selectedID(), draft.model->annotations()[0].id);
    }
}

TEST(CalloutTextEditor, TypingGoesStraightIntoTheDraftAfterItsText)
{
    DraftField draft(QStringLiteral("Hello"));
    ASSERT_EQ(QApplication::focusWidget(), draft.field);
    EXPECT_EQ(draft.field->textCursor().position(), 5);
    // Sent to whatever has the focus and not to the field by name, so the test fails if the keys
    // would go elsewhere.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" world"));
    EXPECT_EQ(draft.draftText(), QStringLiteral("Hello world"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("again"));
    EXPECT_EQ(draft.draftText(), QStringLiteral("Hello world\nagain"));
}

TEST(CalloutTextEditor, TheFieldIsTheCanvasOnlyChildInsideTheDraftFrameWhileTheDraftIsOpen)
{
    DraftField draft(QStringLiteral("Note"));
    const auto children = [&] { return draft.canvas->findChildren<QWidget*>(Qt::FindDirectChildrenOnly); };
    EXPECT_EQ(children(), QList<QWidget*> { draft.field });
    // Position may be off by rounding, but the size is rounded up so that no part of the text is
    // cut off: a content width of 43.2 needs a field of 44. Frame and field are looked up anew on
    // each call, as typing changes both.
    const auto inFrame = [&] {
        const Rect& content = draft.canvas->textFrame()->content;
        const QRect shown = draft.canvas->textField()->geometry();
        return std::abs(shown.x() - content.minX()) <= 0.5 && std::abs(shown.y() - content.minY()) <= 0.5
            && shown.width() == int(std::ceil(content.width())) && shown.height() == int(std::ceil(content.height()));
    };
    EXPECT_TRUE(inFrame());
    QTest::keyClicks(draft.field, QStringLiteral(" that grows"));
    EXPECT_TRUE(inFrame());

    QTest::keyClick(draft.field, Qt::Key_Return);
    EXPECT_EQ(draft.canvas->textField(), nullptr);
    // The canvas lets go of the field at once, but the widget is deleted later. Such deletions
    // wait for an event loop that the test does not run, so they are sent by hand before the
    // children are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(children().isEmpty());

    // Editing the text again makes a field of its own, holding the text with the caret after it.
    draft.model->editTextMark(draft.model->annotations()[0]);
    CalloutTextEditor* again = draft.canvas->textField();
    ASSERT_NE(again, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), again);
    // "Note that grows" has 15 characters.
    EXPECT_EQ(again->textCursor().position(), 15);
    QTest::keyClicks(again, QStringLiteral("!"));
    EXPECT_EQ(draft.draftText(), QStringLiteral("Note that grows!"));
}

TEST(CalloutTextEditor, UsingTheTextInspectorWhileTypingLeavesTheKeysInTheField)
{
    DraftField draft(QStringLiteral("Hello"));
    auto* inspector = new TextInspector(*draft.model, &draft.window);
    // The inspector is refreshed on each change of the model, so it is also rebuilding its state
    // while the field is in use.
    QObject::connect(draft.model.get(), &EditorModel::changed, inspector, [&] { inspector->refresh(); });
    inspector->setGeometry(500, 0, 264, 600);
    inspector->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), draft.field);

    QTest::mouseClick(inspector->italic(), Qt::LeftButton);
    QTest::mouseClick(inspector->alignment(TextStyle::Alignment::center), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), draft.field);
    // Typing after the clicks shows both that the focus stayed and that the caret was not moved by
    // the restyling.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" there"));
    EXPECT_EQ(draft.draftText(), QStringLiteral("Hello there"));
    EXPECT_TRUE(draft.model->textDraft()->style.italic);
    EXPECT_EQ(draft.field->document()->defaultTextOption().alignment(), Qt::AlignHCenter);
    EXPECT_TRUE(draft.field->document()->defaultFont().italic());
    for (const QWidget* control : inspector->findChildren<QWidget*>())
        if (control->window() == &draft.window) { // not the menus' pop-ups
            // Only focus by clicking is ruled out; a control may still be reached with the Tab
            // key.
            EXPECT_EQ(control->focusPolicy() & Qt::ClickFocus, 0) << control->metaObject()->className();
        }
}

TEST(CalloutTextEditor, CentredAndRightTextAlignInTheMeasuredBoxLeftTextWrapsAtTheWrapWidth)
{
    struct Case {
        TextStyle::Alignment alignment;
        double layoutWidth;
        double container;
    };
    // Centred and right-aligned text uses the measured width, here 120. If that is 0 the wrap
    // width serves instead, and a measured 500 is capped at the wrap width of 400. Left-aligned
    // text ignores the measured width.
    for (const auto& [alignment, layoutWidth, container] : std::initializer_list<Case> {
             { TextStyle::Alignment::center, 120, 120 },
             { TextStyle::Alignment::right, 120, 120 },
             { TextStyle::Alignment::left, 120, 400 },
             { TextStyle::Alignment::center, 0, 400 },
             { TextStyle::Alignment::center, 500, 400 },
         }) {
        TextStyle style;
        style.alignment = alignment;
        CalloutTextEditor field({ .text = "Short", .style = style, .wrapWidth = 400, .layoutWidth = layoutWidth });
        // A width that matches none of the containers, so a field that took its text width from
        // the widget would be noticed.
        field.resize(130, 30);
        EXPECT_EQ(field.document()->textWidth(), container) << int(alignment) << " " << layoutWidth;
        // A centred line sits in the middle of its container, whatever the widget's own width.
        const QTextLine line = field.document()->firstBlock().layout()->lineAt(0);
        const double left = line.naturalTextRect().left();
        const double expected = alignment == TextStyle::Alignment::left ? 0
            : alignment == TextStyle::Alignment::center                ? (container - line.naturalTextWidth()) / 2
                                                                       : container - line.naturalTextWidth();
        EXPECT_NEAR(left, expected, 0.5) << int(alignment) << " " << layoutWidth;
    }
}

TEST(CalloutTextEditor, ASizeChangeWhileTypingRestylesEverythingWithoutAnUndoStepOfTheField)
{
    DraftField draft;
    QTest::keyClicks(draft.field, QStringLiteral("Big"));
    // Counted after typing, so that a size change recorded as an edit of the document would raise
    // it.
    const int steps = draft.field->document()->availableUndoSteps();
    const double before = draft.field->document()->firstBlock().layout()->lineAt(0).height();

    TextStyle bigger = draft.model->currentTextStyle();
    bigger.size = 30;
    draft.model->setTextStyle(bigger);
    EXPECT_EQ(draft.field->document()->availableUndoSteps(), steps);
    // Letters typed after the change must take the new size as well, without a format of their
    // own.
    QTest::keyClicks(draft.field, QStringLiteral("ger"));

    EXPECT_EQ(draft.draftText(), QStringLiteral("Bigger"));
    const double after = draft.field->document()->firstBlock().layout()->lineAt(0).height();
    // A ratio near 2 holds only while the default text size is about half of the 30 set above.
    EXPECT_NEAR(after / before, 2, 0.15);
    // No character carries a size of its own: they all take the document's.
    for (QTextBlock::iterator it = draft.field->document()->firstBlock().begin(); !it.atEnd(); ++it)
        EXPECT_FALSE(it.fragment().charFormat().hasProperty(QTextFormat::FontPointSize)) << it.fragment().text().toStdString();
    // At zoom 1 the size in the style is the size in pixels.
    EXPECT_NEAR(QFontInfo(draft.field->document()->defaultFont()).pixelSize(), 30, 1);

    // The field's undo takes back typing, never the size.
    QTest::keyClick(draft.field, Qt::Key_Z, Qt::ControlModifier);
    // How many letters one undo takes back is left open; it is enough that the text differs.
    EXPECT_NE(draft.draftText(), QStringLiteral("Bigger"));
    EXPECT_NEAR(QFontInfo(draft.field->document()->defaultFont()).pixelSize(), 30, 1);
}

TEST(CalloutTextEditor, PastedStyledTextArrivesPlainAndTypedPunctuationStays)
{
    DraftField draft;
    auto* styled = new QMimeData;
    // The clipboard offers both forms, so a field that accepted rich text would take the bold and
    // red HTML. The clipboard becomes the owner of the data, which is why it is not deleted here.
    styled->setHtml(QStringLiteral("<b style='color:#ff0000;font-size:40px'>Bold</b> <i>words</i>"));
    styled->setText(QStringLiteral("Bold words"));
    QApplication::clipboard()->setMimeData(styled);
    draft.field->paste();
    EXPECT_EQ(draft.draftText(), QStringLiteral("Bold words"));
    for (QTextBlock::iterator it = draft.field->document()->firstBlock().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        // Asks whether the property is present, not what it holds: a fragment without it follows
        // the document's font and colour, and so later style changes too.
        EXPECT_FALSE(format.hasProperty(QTextFormat::FontWeight));
        EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush));
        EXPECT_FALSE(format.hasProperty(QTextFormat::FontPixelSize));
    }

    QTest::keyClicks(draft.field, QStringLiteral(" -- \"quoted\" 'single'"));
    // The dashes and quotes stay as typed, with no typographic replacement.
    EXPECT_EQ(draft.draftText(), QStringLiteral("Bold words -- \"quoted\" 'single'"));
}

TEST(CalloutTextEditor, LinesBreakWhereTheCommittedMarkBreaksThemAtZoomOneAndTwo)
{
    const QString words = QStringLiteral("Ship the release notes before Friday, and remember the "
                                         "Supercalifragilisticexpialidocious-sized changelog\nSecond paragraph here");
    for (const TextStyle::Alignment alignment : { TextStyle::Alignment::left, TextStyle::Alignment::center }) {
        for (const double zoom : { 1.0, 2.0 }) {
            TextStyle style;
            style.alignment = alignment;
            DraftField draft({}, style, zoom, { 0.6, 0.2 }); // wraps at 600 − 360 − 10 = 230
            // Makes sure the field really works at the zoom under test; otherwise both rounds
            // could pass at the same scale.
            ASSERT_NEAR(draft.canvas->textFrame()->zoom, zoom, 1e-9);
            QTest::keyClicks(draft.field, words.section(u'\n', 0, 0));
            // The line break needs Shift, because a plain Return would finish the draft after the
            // first paragraph.
            QTest::keyClick(draft.field, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(draft.field, words.section(u'\n', 1));
            // Read while the draft is open, as the Return below removes the field.
            const QStringList shown = fieldLines(*draft.field);
            // The line break alone gives two lines, so four or more prove that the text was
            // wrapped too.
            EXPECT_GE(shown.size(), 4);

            QTest::keyClick(draft.field, Qt::Key_Return);
            ASSERT_EQ(draft.model->annotations().size(), 1u);
            const Annotation& mark = draft.model->annotations()[0];
            EXPECT_EQ(*mark.text, words);
            // The mark is laid out afresh from its own text, style and wrap width, with no zoom
            // involved. The field at zoom 2 must therefore break its lines exactly where the
            // unscaled layout does, or the text would jump when it is committed.
            const auto block = TextBlock::layout(*mark.text, *mark.textStyle, *mark.wrapWidth);
            EXPECT_EQ(shown, blockLines(*block)) << "zoom " << zoom << " alignment " << int(alignment);
        }
    }
}

}
