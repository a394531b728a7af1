/*
 * Builds the panel that edits text style and, for a selected text mark, its highlight and
 * rotation. Control signals go through act, which calls the model and then refreshes the whole
 * panel from it; style edits reach act through editStyle, which changes a copy of the current
 * style and stores it whole. The controls therefore hold no state of their own that counts: the
 * model decides what they show. The build methods must all have run before the first refresh,
 * since it uses the widgets they create.
 */
#include "inspector/TextInspector.h"

#include "controls/ColorDot.h"
#include "controls/ColorWellView.h"
#include "controls/InspectorLook.h"
#include "controls/InspectorSection.h"
#include "controls/Readout.h"
#include "controls/RotateControls.h"
#include "controls/TextLabel.h"
#include "controls/ValueSlider.h"
#include "editor/EditorModel.h"
#include "inspector/FontMenus.h"
#include "inspector/TextStyleToggle.h"
#include "model/FontCatalog.h"
#include "model/HexColor.h"
#include "platform/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <cmath>

namespace pixoranda {

namespace {

const QColor destructiveColor(255, 59, 48);

QString colorName(AnnotationColor color)
{
    // The view is passed with its length because a string_view need not end in a null character.
    const std::string_view raw = rawValue(color);
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // A plain QFrame draws no line, so the divider is its own background: one point high, filled
    // from the palette's Window colour, which is black at 26 / 255, about 10%.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0, 26));
    line->setPalette(palette);
    return line;
}

// Starts a row with its label and a stretching gap of at least 8, so controls the caller adds
// afterwards sit towards the right edge. The row has no parent until the caller adds it to a
// layout.
QHBoxLayout* labelledRow(const QString& label, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new TextLabel(label, parent));
    row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    return row;
}

QWidget* plainBox(QWidget* parent)
{
    auto* box = new QWidget(parent);
    // Callers cast this box's layout() to QVBoxLayout without a check, so it has to stay one.
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    return box;
}

// The gap between two swatch buttons that leaves `gap` between their dots: each button holds its
// dot's rings around it.
int swatchSpacing(double gap) { return std::max(0, int(std::lround(gap - 2 * ColorDot::ringReach))); }

// The palette colour a text swatch stands for: sky texts show as blue.
AnnotationColor swatchOf(AnnotationColor color) { return color == AnnotationColor::sky ? AnnotationColor::blue : color; }

}

TextInspector::TextInspector(EditorModel& model, QWidget* parent)
    : SectionView(parent)
    , m_model(model)
    , m_section(new InspectorSection({ QStringLiteral("Text"), QStringLiteral("textformat"), false, {} }, this))
{
    setObjectName(QStringLiteral("TextInspector"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_section);

    QVBoxLayout* content = m_section->content();
    content->addWidget(buildFontRows());
    content->addWidget(divider(this));
    content->addWidget(buildColorRow());
    content->addWidget(divider(this));
    content->addWidget(buildStyleRow());
    // No divider is added before this box, because it brings its own as its first item. Hiding the
    // box for a draft or another kind of mark then hides that line too and leaves no double
    // divider.
    content->addWidget(buildMarkControls());
    content->addWidget(divider(this));

    m_delete = InspectorLook::smallButton(QStringLiteral("Delete Text"), this);
    m_delete->setIcon(SymbolIcons::pixmap(QStringLiteral("trash"), 12, devicePixelRatioF(), destructiveColor));
    InspectorLook::setTextColor(*m_delete, destructiveColor);
    QPalette palette = m_delete->palette();
    palette.setColor(QPalette::ButtonText, destructiveColor);
    m_delete->setPalette(palette);
    // The refresh that follows the deletion reads the selection again, so the mark controls go
    // away if no text mark is selected any more.
    connect(m_delete, &QPushButton::clicked, this, [this] { act([](EditorModel& model) { model.deleteText(); }); });
    auto* deleteRow = new QHBoxLayout;
    deleteRow->addWidget(m_delete);
    deleteRow->addStretch(1);
    content->addLayout(deleteRow);

    refresh();
}

QWidget* TextInspector::buildFontRows()
{
    QWidget* box = plainBox(this);
    // Only gives the two menus a starting family and weight. Later values come from refresh, and
    // the handlers below work on the style editStyle passes them, not on this copy.
    const TextStyle style = m_model.currentTextStyle();

    m_family = new FontMenus::Family(style.family, box);
    QHBoxLayout* fontRow = labelledRow(QStringLiteral("Font"), box);
    fontRow->addWidget(m_family);
    connect(m_family, &FontMenus::Family::picked, this, [this](const QString& family) {
        editStyle([&](TextStyle& style) {
            // The old weight is resolved against the new family, and both are stored in one edit,
            // so the model is never given the new family with an unresolved weight.
            style.weight = resolveFontWeight(style.weight, family);
            style.family = family;
        });
    });

    m_weight = new FontMenus::Weight(style.family, style.weight, box);
    QHBoxLayout* weightRow = labelledRow(QStringLiteral("Weight"), box);
    weightRow->addWidget(m_weight);
    connect(m_weight, &FontMenus::Weight::picked, this,
        [this](const QString& weight) { editStyle([&](TextStyle& style) { style.weight = weight; }); });

    m_sizeSlider = new ValueSlider(TextStyle::smallestSize, TextStyle::largestSize, QStringLiteral("Size"), box);
    m_sizeReadout = InspectorLook::readoutLabel(38, box);
    m_sizeStepper = new QSpinBox(box);
    // The slider can give fractional sizes but the stepper holds whole numbers, so using its
    // arrows stores a whole size even after the slider left a fraction.
    m_sizeStepper->setRange(int(TextStyle::smallestSize), int(TextStyle::largestSize));
    m_sizeStepper->setSingleStep(1);
    m_sizeStepper->setAccessibleName(QStringLiteral("Size"));
    m_sizeStepper->setFocusPolicy(Qt::TabFocus);
    // Only the arrows: the readout beside it shows the number.
    if (auto* number = m_sizeStepper->findChild<QLineEdit*>()) {
        number->hide();
        // Hiding the inner edit field removes the number, and taking away its focus policy keeps
        // it from being a focus stop; the stepper itself can still be reached with Tab.
        number->setFocusPolicy(Qt::NoFocus);
    }
    m_sizeStepper->setFixedWidth(18);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(6);
    controls->addWidget(m_sizeSlider, 1);
    controls->addWidget(m_sizeReadout);
    controls->addWidget(m_sizeStepper);
    QHBoxLayout* sizeRow = labelledRow(QStringLiteral("Size"), box);
    sizeRow->addLayout(controls, 3);
    // Shared by slider and stepper. The connections copy this lambda, which is needed because the
    // local one ends with this method while the signals go on.
    const auto setSize = [this](double size) { editStyle([size](TextStyle& style) { style.size = size; }); };
    connect(m_sizeSlider, &ValueSlider::moved, this, setSize);
    connect(m_sizeStepper, &QSpinBox::valueChanged, this, [setSize](int size) { setSize(size); });

    auto* stack = static_cast<QVBoxLayout*>(box->layout());
    stack->addLayout(fontRow);
    stack->addLayout(weightRow);
    stack->addLayout(sizeRow);
    return box;
}

QWidget* TextInspector::buildColorRow()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(swatchSpacing(8));
    for (const AnnotationColor color : quickPalette) {
        auto* swatch = new ColorDotButton(color, 16, box);
        // Kept in a list so that refresh can check the swatch matching the text's colour.
        m_swatches.push_back(swatch);
        row->addWidget(swatch);
        connect(swatch, &ColorDotButton::clicked, this, [this, color] { act([color](EditorModel& model) { model.pickColor(color); }); });
    }
    // Blue is only a starting value: refresh, at the end of the constructor, replaces it with the
    // text's colour.
    m_customColor = new ColorWellView(paletteColor(AnnotationColor::blue), box);
    m_customColor->setFixedSize(44, 24);
    m_customColor->setToolTip(QStringLiteral("Custom colour"));
    row->addWidget(m_customColor);
    row->addStretch(1);
    connect(m_customColor, &ColorWellView::colorChosen, this,
        [this](const Color& color) { act([color](EditorModel& model) { model.pickCustomColor(color); }); });
    return box;
}

QWidget* TextInspector::buildStyleRow()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_bold = new TextStyleToggle(QStringLiteral("bold"), QStringLiteral("Bold"), box);
    m_italic = new TextStyleToggle(QStringLiteral("italic"), QStringLiteral("Italic"), box);
    m_underline = new TextStyleToggle(QStringLiteral("underline"), QStringLiteral("Underline"), box);
    m_strikethrough = new TextStyleToggle(QStringLiteral("strikethrough"), QStringLiteral("Strikethrough"), box);
    for (TextStyleToggle* toggle : { m_bold, m_italic, m_underline, m_strikethrough })
        row->addWidget(toggle);
    // Bold is no plain flag like the other three: togglingBold returns a changed style, which
    // replaces the one being edited, and refresh asks isBold(). Each toggle works from the model's
    // style, not from whether its button looks pressed.
    connect(m_bold, &TextStyleToggle::clicked, this, [this] { editStyle([](TextStyle& style) { style = style.togglingBold(); }); });
    connect(m_italic, &TextStyleToggle::clicked, this, [this] { editStyle([](TextStyle& style) { style.italic = !style.italic; }); });
    connect(m_underline, &TextStyleToggle::clicked, this,
        [this] { editStyle([](TextStyle& style) { style.underline = !style.underline; }); });
    connect(m_strikethrough, &TextStyleToggle::clicked, this,
        [this] { editStyle([](TextStyle& style) { style.strikethrough = !style.strikethrough; }); });
    row->addSpacerItem(new QSpacerItem(6, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));

    auto* segments = new QWidget(box);
    segments->setAccessibleName(QStringLiteral("Alignment"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(2);
    struct Segment {
        TextStyle::Alignment alignment;
        const char* name;
    };
    for (const auto& [alignment, name] : { Segment { TextStyle::Alignment::left, "left" },
             Segment { TextStyle::Alignment::center, "center" }, Segment { TextStyle::Alignment::right, "right" } }) {
        const QString word = QString::fromLatin1(name);
        // The word serves twice: "left" gives the symbol "text.alignleft" and the title "Left".
        auto* segment = new TextStyleToggle(QStringLiteral("text.align") + word, word.left(1).toUpper() + word.mid(1), segments);
        // The slot is the enum's value, not the loop position, because refresh compares each slot
        // number with the style's alignment. Refresh also uses every slot unchecked, so an added
        // alignment needs a segment here.
        m_alignments[size_t(alignment)] = segment;
        segmentRow->addWidget(segment);
        connect(segment, &TextStyleToggle::clicked, this, [this, alignment] {
            editStyle([alignment](TextStyle& style) { style.alignment = alignment; });
        });
    }
    row->addWidget(segments);
    return box;
}

QWidget* TextInspector::buildMarkControls()
{
    m_markControls = plainBox(this);
    auto* stack = static_cast<QVBoxLayout*>(m_markControls->layout());
    stack->addWidget(divider(m_markControls));

    auto* highlight = new QWidget(m_markControls);
    auto* column = new QVBoxLayout(highlight);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->addWidget(new TextLabel(QStringLiteral("Highlight"), highlight));
    top->addStretch(1);
    m_highlightButton = InspectorLook::smallButton(QStringLiteral("Add highlight"), highlight);
    top->addWidget(m_highlightButton);
    column->addLayout(top);
    // The selected mark is looked up at the click, not when the panel is built, and with nothing
    // selected the click changes nothing. One button both adds and removes; refreshMarkControls
    // sets its title to match.
    connect(m_highlightButton, &QPushButton::clicked, this, [this] {
        act([](EditorModel& model) {
            if (const std::optional<Annotation> text = model.selectedAnnotation())
                model.toggleTextHighlight(text->id);
        });
    });

    // A row of its own, so that the swatches and the colour well can be hidden together while the
    // text has no highlight.
    m_highlightRow = new QWidget(highlight);
    auto* swatchRow = new QHBoxLayout(m_highlightRow);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    swatchRow->setSpacing(swatchSpacing(8));
    for (const AnnotationColor color : quickPalette) {
        auto* swatch = new ColorDotButton(color, 14, m_highlightRow);
        // The prefix tells these swatches apart from the text colour swatches for screen readers,
        // as both rows offer the same palette.
        swatch->setAccessibleName(QStringLiteral("Highlight ") + colorName(color));
        m_highlightSwatches.push_back(swatch);
        swatchRow->addWidget(swatch);
        connect(swatch, &ColorDotButton::clicked, this,
            [this, color] { act([color](EditorModel& model) { model.setHighlightColor(color); }); });
    }
    m_highlightColor = new ColorWellView(paletteColor(AnnotationColor::yellow), m_highlightRow);
    m_highlightColor->setFixedSize(40, 22);
    m_highlightColor->setToolTip(QStringLiteral("Any highlight colour"));
    swatchRow->addWidget(m_highlightColor);
    swatchRow->addStretch(1);
    connect(m_highlightColor, &ColorWellView::colorChosen, this,
        [this](const Color& color) { act([color](EditorModel& model) { model.setHighlightCustomColor(color); }); });
    column->addWidget(m_highlightRow);
    stack->addWidget(highlight);

    stack->addWidget(divider(m_markControls));
    // The 0 is a starting angle; refreshMarkControls sets the real one whenever these controls are
    // shown.
    m_rotate = new RotateControls(0, m_markControls);
    stack->addWidget(m_rotate);
    connect(m_rotate, &RotateControls::rotationRequested, this,
        [this](double degrees) { act([degrees](EditorModel& model) { model.setRotation(degrees); }); });
    return m_markControls;
}

void TextInspector::editStyle(const std::function<void(TextStyle&)>& change)
{
    // The change is captured by reference, which holds because act calls it before returning.
    // Storing or delaying the call would leave a dangling reference here and in the callers'
    // lambdas.
    act([&change](EditorModel& model) {
        TextStyle style = model.currentTextStyle();
        change(style);
        model.setTextStyle(std::move(style));
    });
}

void TextInspector::act(const std::function<void(EditorModel&)>& call)
{
    call(m_model);
    // Refreshing after every call, whatever the model did with it, brings the controls back to the
    // model's values even if it adjusted or ignored the request. Nothing here listens to the
    // model, so a change made elsewhere shows only once refresh runs again.
    refresh();
}

void TextInspector::refresh()
{
    const TextStyle style = m_model.currentTextStyle();
    m_family->setFamily(style.family);
    m_weight->setValues(style.family, style.weight);
    m_sizeSlider->showValue(style.size);
    m_sizeReadout->setText(readoutText(truncatedReadout(style.size), QStringLiteral(" pt")));
    {
        // setValue emits valueChanged, which is connected to editStyle. Unblocked, a slider move
        // to a fractional size would come back through the stepper as a whole number and overwrite
        // the size just set, with another refresh inside this one.
        const QSignalBlocker blocker(m_sizeStepper);
        m_sizeStepper->setValue(int(truncatedReadout(style.size)));
    }

    const AnnotationColor textColor = m_model.textColor();
    for (ColorDotButton* swatch : m_swatches) {
        const QSignalBlocker blocker(swatch);
        // A custom colour leaves every swatch unchecked, even if it equals a palette colour.
        // Otherwise the text's colour is matched after mapping, so a sky text checks the blue
        // swatch.
        swatch->setChecked(!style.colorHex && swatchOf(textColor) == swatch->color());
    }
    const std::optional<Color> custom = style.colorHex ? fromHex(*style.colorHex) : std::nullopt;
    // With no custom colour, or one that fromHex cannot read, the well shows the palette colour
    // itself, so for a sky text it shows sky while the blue swatch is checked.
    m_customColor->setColor(custom.value_or(paletteColor(textColor)));

    m_bold->showOn(style.isBold());
    m_italic->showOn(style.italic);
    m_underline->showOn(style.underline);
    m_strikethrough->showOn(style.strikethrough);
    for (size_t i = 0; i < m_alignments.size(); ++i)
        m_alignments[i]->showOn(size_t(style.alignment) == i);

    refreshMarkControls();
}

void TextInspector::refreshMarkControls()
{
    // A text draft counts as no selection, so the highlight and rotation controls stay hidden
    // while there is one.
    const std::optional<Annotation> text = m_model.textDraft() ? std::nullopt : m_model.selectedAnnotation();
    const bool shown = text && text->kind == AnnotationKind::text;
    m_markControls->setVisible(shown);
    // Returning here keeps the lines below from reading an empty selection. The hidden controls
    // keep their old values, which are replaced before they matter again because each refresh that
    // shows them also fills them.
    if (!shown)
        return;
    // The highlight is a mark of its own, found through the text's id. Whether it exists decides
    // both the button's title and the visibility of the colour row, and its own colour, not the
    // text's, is what the swatches show.
    const std::optional<Annotation> highlight = m_model.highlightMark(text->id);
    m_highlightButton->setText(highlight ? QStringLiteral("Remove highlight") : QStringLiteral("Add highlight"));
    m_highlightRow->setVisible(highlight.has_value());
    if (highlight) {
        for (ColorDotButton* swatch : m_highlightSwatches) {
            const QSignalBlocker blocker(swatch);
            swatch->setChecked(!highlight->colorHex && highlight->color == swatch->color());
        }
        m_highlightColor->setColor(highlight->displayColor());
    }
    m_rotate->showAngle(text->effectiveRotation());
}

}
