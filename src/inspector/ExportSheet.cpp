/*
 * Builds the export form over the model's export options and writes each choice straight back to
 * the model. Controls change a copy of the options through setOptions; when the model reports a
 * change, sync reads the options again and updates the controls. The first show fetches the output
 * picture for the thumbnail and pixel size, while an estimator supplies the file size text in its
 * own time; both end in refreshSizeLine. Once the model closes the export, sync cancels the
 * estimate and ignores later changes, so the sheet keeps its last look.
 */
#include "inspector/ExportSheet.h"

#include "controls/Divider.h"
#include "controls/InspectorLook.h"
#include "controls/SoftShadow.h"
#include "controls/ToggleSwitch.h"
#include "editor/EditorModel.h"
#include "inspector/ExportFormatTile.h"
#include "inspector/ExportSheetValues.h"
#include "render/ImageHelpers.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

// In logical pixels; showPreview makes the picture up to twice as large, 168 by 112, for dense
// screens.
constexpr QSize thumbnailBox { 84, 56 };
constexpr int qualitySteps = 10; // slider positions per percent: the slider moves without steps
const QColor sheetColor = QColor(250, 250, 252);
const SoftShadow::Style sheetShadow { QColor(0, 0, 0, 71), 30, QPointF(0, 22) }; // black at 28 %

QLabel* makeLabel(const QString& text, int points, QWidget* parent, bool secondary = false,
    QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(text, parent);
    label->setFont(InspectorLook::font(points, weight));
    if (secondary)
        InspectorLook::setTextColor(*label, InspectorLook::secondaryColor());
    return label;
}

// The header's picture: the thumbnail fitted into its box, a grey box until there is one.
class ThumbnailView final : public QWidget {
public:
    ThumbnailView(const std::optional<QImage>& image, QWidget* parent)
        : QWidget(parent)
        , m_image(image)
    {
        setFixedSize(thumbnailBox);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (!m_image || m_image->isNull()) {
            painter.fillRect(rect(), QColor(128, 128, 128, 38));
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Keeps the proportions and fills the box in one direction: a 168 by 105 picture is drawn
        // at 84 by 52.5 and centred, and one smaller than the box is enlarged.
        const QSizeF fitted = QSizeF(m_image->size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, *m_image);
    }

private:
    // A reference to the sheet's own member, because the view is made before the picture exists.
    // The sheet fills the member later and calls update; a copy taken here would stay empty.
    const std::optional<QImage>& m_image;
};

// The white card of the scale, quality and transparency rows.
class OptionsCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        // Half of the 0.5 px pen, so the outline stays inside the widget.
        card.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 10, 10);
        painter.fillPath(card, Qt::white);
        painter.setPen(QPen(QColor(0, 0, 0, 26), 0.5));
        painter.drawPath(card);
    }
};

// Paints the sheet's shadow from behind it, on the overlay, where the shadow may reach past the
// sheet; made once per size, so moving the slider never blurs anything again.
class SheetShadow final : public QWidget {
public:
    using QWidget::QWidget;

    // Takes the sheet's rectangle in the coordinates of the parent both share, and grows the
    // widget by the shadow's reach on all sides. With a reach of 40, a 500 by 400 sheet at (100,
    // 50) gives a 580 by 480 widget at (60, 10), with the sheet's outline at (40, 40) inside it.
    void place(const QRect& sheet)
    {
        const int reach = SoftShadow::reach(sheetShadow);
        m_sheet = QRectF(reach, reach, sheet.width(), sheet.height());
        setGeometry(sheet.adjusted(-reach, -reach, reach, reach));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SoftShadow::paint(painter, m_sheet, ExportSheet::cornerRadius, sheetShadow);
    }

private:
    QRectF m_sheet;
};

// Auto-exclusive buttons exclude each other only among children of the same parent, so both scale
// segments must be given the same one. Checking one then unchecks the other.
QPushButton* makeSegment(const QString& text, QWidget* parent)
{
    auto* segment = new QPushButton(text, parent);
    segment->setCheckable(true);
    segment->setAutoExclusive(true);
    segment->setFocusPolicy(Qt::TabFocus);
    return segment;
}

}

// The estimator is set up from m_services and not from the parameter, which has been moved from by
// then. The make functions create the controls that sync fills, so they must all run before sync
// and before the model's signal is connected.
ExportSheet::ExportSheet(EditorModel& model, QWidget* parent, ExportSheetServices services)
    : QWidget(parent)
    , m_model(model)
    , m_services(std::move(services))
    , m_estimator(m_services.estimateEncoder, m_services.estimateDelay)
    , m_density(model.capture().pixelDensity())
{
    setObjectName(QStringLiteral("exportSheet"));
    setAccessibleName(QStringLiteral("Export Screenshot"));
    setFont(InspectorLook::font(13));
    setFixedWidth(sheetWidth);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->setContentsMargins(20, 18, 20, 16);
    column->addWidget(makeHeader());
    column->addWidget(makeNameAndFolder());
    column->addWidget(makeFormats());
    column->addWidget(makeOptions());
    column->addWidget(makeFooter());

    if (parent) {
        // A child of the sheet's parent, since a child of the sheet would be clipped to the
        // sheet's own rectangle. Without a parent there is no shadow.
        auto* shadow = new SheetShadow(parent);
        // The shadow widget reaches well past the sheet; mouse events there must go on to what
        // lies beneath it.
        shadow->setAttribute(Qt::WA_TransparentForMouseEvents);
        shadow->stackUnder(this);
        m_shadow = shadow;
    }

    connect(&m_model, &EditorModel::changed, this, &ExportSheet::sync);
    connect(&m_estimator, &ExportSizeEstimator::textChanged, this, &ExportSheet::refreshSizeLine);
    sync();
}

ExportSheet::~ExportSheet()
{
    // The shadow belongs to the sheet's parent, so it would stay on screen after the sheet if it
    // were not deleted here. Without a parent the pointer is null and nothing happens.
    delete m_shadow.data();
}

QWidget* ExportSheet::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // Passes the still empty member, which the view keeps by reference until showPreview fills it.
    m_thumbnailView = new ThumbnailView(m_thumbnail, header);
    row->addWidget(m_thumbnailView);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeLabel(QStringLiteral("Export Screenshot"), 15, header, false, QFont::DemiBold));
    m_sizeLine = makeLabel(QString(), 12, header, true);
    texts->addWidget(m_sizeLine);
    row->addLayout(texts, 1);
    return header;
}

QWidget* ExportSheet::makeNameAndFolder()
{
    auto* block = new QWidget(this);
    auto* grid = new QGridLayout(block);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);

    auto* saveAs = makeLabel(QStringLiteral("Save As:"), 13, block, true);
    grid->addWidget(saveAs, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    m_name = new QLineEdit(block);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    saveAs->setBuddy(m_name);
    // textEdited fires for the user's typing but not for setText, so sync can put the model's name
    // into the field without sending it back.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setExportName(text); });
    nameRow->addWidget(m_name, 1);
    m_extension = makeLabel(QString(), 13, block);
    m_extension->setFixedHeight(22);
    m_extension->setStyleSheet(QStringLiteral("QLabel { background: rgba(128, 128, 128, 38); border-radius: 5px; padding: 0 9px; }"));
    nameRow->addWidget(m_extension);
    grid->addLayout(nameRow, 0, 1);

    grid->addWidget(makeLabel(QStringLiteral("Where:"), 13, block, true), 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    // A button with a menu, not a combo box: a combo box's wheel would step onto "Other…" and open
    // the folder dialog unasked.
    m_where = new QPushButton(block);
    m_where->setAccessibleName(QStringLiteral("Where"));
    m_where->setFixedWidth(220);
    m_whereMenu = new QMenu(m_where);
    // Entries start without text and carry their folder as data. sync writes the texts, because
    // they depend on the current options.
    for (const auto& [folder, raw] : exportFolderNames) {
        QAction* entry = m_whereMenu->addAction(QString());
        entry->setData(int(folder));
        // The folder is copied into the handler, which runs long after the loop's reference is
        // gone.
        connect(entry, &QAction::triggered, this, [this, folder = folder] { chooseFolder(folder); });
    }
    m_where->setMenu(m_whereMenu);
    grid->addWidget(m_where, 1, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    return block;
}

QWidget* ExportSheet::makeFormats()
{
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(makeLabel(QStringLiteral("Format"), 12, block, true, QFont::DemiBold));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    constexpr int columns = 5;
    // Tiles are placed in the order of the format table, five to a row: the seventh has index 6
    // and lands in row 1, column 1. The index is the list's size before the tile is added, so
    // m_tiles must hold nothing else. Formats that cannot be written still take their place, but
    // as disabled tiles that send no clicks.
    for (const auto& [format, raw] : exportFormatNames) {
        auto* tile = new ExportFormatTile(format, m_services.isWritable(format), block);
        connect(tile, &QAbstractButton::clicked, this,
            [this, format = format] { setOptions([format](ExportOptions& o) { o.format = format; }); });
        const int index = int(m_tiles.size());
        grid->addWidget(tile, index / columns, index % columns);
        m_tiles.push_back(tile);
    }
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    return block;
}

QWidget* ExportSheet::makeOptions()
{
    auto* card = new OptionsCard(this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(10);

    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(new QLabel(QStringLiteral("Scale"), card));
    scaleRow->addStretch(1);
    auto* segments = new QWidget(card);
    segments->setAccessibleName(QStringLiteral("Scale"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_oneTimes = makeSegment(ExportSheetValues::oneTimesLabel(), segments);
    m_retina = makeSegment(ExportSheetValues::retinaLabel(m_density), segments);
    segmentRow->addWidget(m_oneTimes);
    segmentRow->addWidget(m_retina);
    connect(m_oneTimes, &QAbstractButton::clicked, this, [this] { setOptions([](ExportOptions& o) { o.retina = false; }); });
    connect(m_retina, &QAbstractButton::clicked, this, [this] { setOptions([](ExportOptions& o) { o.retina = true; }); });
    scaleRow->addWidget(segments);
    column->addLayout(scaleRow);

    // The divider lives inside the row's widget, so hiding the row for a format without quality
    // removes its line too. The transparency row is built the same way.
    m_qualityRow = new QWidget(card);
    auto* qualityColumn = new QVBoxLayout(m_qualityRow);
    qualityColumn->setContentsMargins(0, 0, 0, 0);
    qualityColumn->setSpacing(10);
    qualityColumn->addWidget(makeHorizontalDivider(m_qualityRow));
    auto* qualityRow = new QHBoxLayout;
    qualityRow->setSpacing(12);
    qualityRow->addWidget(new QLabel(QStringLiteral("Quality"), m_qualityRow));
    m_quality = new QSlider(Qt::Horizontal, m_qualityRow);
    m_quality->setAccessibleName(QStringLiteral("Quality"));
    // Quality runs from 10 to 100 percent in tenths, so the slider covers 100 to 1000. Position
    // 855 is stored as 85.5, and sync multiplies by the same factor on the way back.
    m_quality->setRange(10 * qualitySteps, 100 * qualitySteps);
    m_quality->setFocusPolicy(Qt::TabFocus);
    // valueChanged also fires when code moves the slider, so sync has to block it.
    connect(m_quality, &QSlider::valueChanged, this,
        [this](int value) { setOptions([value](ExportOptions& o) { o.quality = double(value) / qualitySteps; }); });
    qualityRow->addWidget(m_quality, 1);
    m_qualityText = makeLabel(QString(), 12, m_qualityRow);
    m_qualityText->setFixedWidth(40);
    m_qualityText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    qualityRow->addWidget(m_qualityText);
    qualityColumn->addLayout(qualityRow);
    column->addWidget(m_qualityRow);

    m_transparencyRow = new QWidget(card);
    auto* transparencyColumn = new QVBoxLayout(m_transparencyRow);
    transparencyColumn->setContentsMargins(0, 0, 0, 0);
    transparencyColumn->setSpacing(10);
    transparencyColumn->addWidget(makeHorizontalDivider(m_transparencyRow));
    auto* transparencyLine = new QHBoxLayout;
    transparencyLine->addWidget(new QLabel(QStringLiteral("Keep transparent corners"), m_transparencyRow), 1);
    m_transparency = new ToggleSwitch(QStringLiteral("Keep transparent corners"), m_transparencyRow);
    connect(m_transparency, &ToggleSwitch::clicked, this,
        [this](bool on) { setOptions([on](ExportOptions& o) { o.keepTransparency = on; }); });
    transparencyLine->addWidget(m_transparency);
    transparencyColumn->addLayout(transparencyLine);
    column->addWidget(m_transparencyRow);
    return card;
}

QWidget* ExportSheet::makeFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(makeLabel(QStringLiteral("Remembers your last format"), 11, footer, true));
    row->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    // The buttons can be reached with Tab but do not take the focus on a click, which leaves it in
    // the name field.
    m_cancel->setFocusPolicy(Qt::TabFocus);
    connect(m_cancel, &QAbstractButton::clicked, this, &ExportSheet::cancel);
    row->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("Save"), footer);
    m_save->setFocusPolicy(Qt::TabFocus);
    m_save->setStyleSheet(QStringLiteral(
        "QPushButton { background: rgb(0, 122, 255); color: white; border: none; border-radius: 5px; padding: 4px 14px; }"
        "QPushButton:pressed { background: rgb(0, 100, 215); }"
        "QPushButton:disabled { background: rgba(0, 122, 255, 90); }"));
    connect(m_save, &QAbstractButton::clicked, this, &ExportSheet::save);
    row->addWidget(m_save);
    return footer;
}

// Null when no tile was made for the format.
ExportFormatTile* ExportSheet::tile(ExportFormat format) const
{
    const auto found = std::ranges::find(m_tiles, format, &ExportFormatTile::format);
    return found == m_tiles.end() ? nullptr : *found;
}

// Standard folders are stored at once; "other" asks the user first. The dialog starts in the
// folder picked last time, else in the one the current choice resolves to, else with an empty
// path. Cancelling returns before anything is written, so the previous folder stays chosen.
void ExportSheet::chooseFolder(ExportFolder folder)
{
    std::optional<QString> chosen;
    if (folder == ExportFolder::other) {
        const ExportOptions& options = m_model.exportOptions();
        const QString start = options.otherFolderPath.value_or(options.folderURL().value_or(QString()));
        chosen = m_services.chooser->chooseFolder(window(), start);
        if (!chosen)
            return;
    }
    // Works on options read again after the dialog has closed. The custom path is replaced only
    // when a new one was picked, so switching to a standard folder keeps it as the next starting
    // point.
    setOptions([&](ExportOptions& o) {
        if (chosen)
            o.otherFolderPath = *chosen;
        o.folder = folder;
    });
}

void ExportSheet::save()
{
    m_model.save();
}

// Tells only the model. The sheet learns of the closing through sync, just as it does when
// something else closes the export.
void ExportSheet::cancel()
{
    m_model.setShowsExport(false);
}

// Copies the whole options, lets the caller change its own field and hands the result to the
// model, so a control cannot disturb the others' choices. The change function runs before this
// returns, which is why callers may capture local variables by reference.
void ExportSheet::setOptions(const std::function<void(ExportOptions&)>& change)
{
    ExportOptions options = m_model.exportOptions();
    change(options);
    m_model.setExportOptions(std::move(options));
}

void ExportSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // exchange returns the old flag while setting the new one, so only the first show gets past
    // this line and hiding and showing again does not fetch the picture a second time.
    if (std::exchange(m_previewed, true))
        return;
    showPreview();
}

// Gets the picture once and takes two things from it: the full pixel size for the size line, and a
// reduced copy for the header. The size is kept before scaling, since the thumbnail no longer
// tells it.
void ExportSheet::showPreview()
{
    const QImage output = m_model.outputImage();
    m_outputPixels = output.size();
    // The limits are the thumbnail box doubled, and the 1.0 stops small pictures from being
    // enlarged. A 1680 by 1050 output gives min(112 / 1050, 168 / 1680, 1) = 0.1 and a 168 by 105
    // thumbnail. The max with 1 avoids dividing by zero for an empty image.
    const double factor = std::min({ 112.0 / std::max(output.height(), 1), 168.0 / std::max(output.width(), 1), 1.0 });
    m_thumbnail = resampleImage(output, factor);
    if (m_thumbnail)
        m_thumbnail->setDevicePixelRatio(2); // shown at half its pixels, sharp on a dense screen
    m_thumbnailView->update();
    refreshSizeLine();
    // Typing replaces the default name. A tab focus selects the field's text, but only once the
    // window is active; the selection is made here for a window that is not yet.
    QTimer::singleShot(0, this, [this] {
        m_name->setFocus(Qt::TabFocusReason);
        m_name->selectAll();
    });
}

// Copies the model's state into the controls and runs at each change the model reports, so it must
// be cheap and must not write back. Text is set only where it differs, the slider is silenced, and
// the folder lookup and estimate wait for changed options.
void ExportSheet::sync()
{
    // Closed by the model: the sheet fades out before it goes, and its runs end now.
    if (m_closed)
        return;
    // Closing is the step from shown to not shown. A sheet made before the model shows the export
    // is therefore not taken for a closed one. After this point sync does nothing more, even if
    // the model shows the export again.
    if (!m_model.showsExport() && m_openInModel) {
        m_closed = true;
        m_estimator.cancel();
        return;
    }
    m_openInModel = m_model.showsExport();
    // While the user types, the model already holds the same text; setting it again would throw
    // the cursor to the end of the field.
    if (m_name->text() != m_model.exportName())
        m_name->setText(m_model.exportName());
    const ExportOptions& options = m_model.exportOptions();
    m_extension->setText(QStringLiteral(".") + fileExtension(options.format));
    for (ExportFormatTile* tile : m_tiles)
        tile->setSelected(tile->format() == options.format);
    (options.retina ? m_retina : m_oneTimes)->setChecked(true);

    m_qualityRow->setVisible(usesQuality(options.format));
    {
        // Rounding to the slider's steps could change the stored quality. The blocker keeps that
        // rounded value from being written to the model and from starting another sync.
        const QSignalBlocker blocker(m_quality);
        // NaN passes through clamp unchanged and has no meaningful rounding, so any value that is
        // not finite becomes 10 first. Then 85.5 gives position 855, and 3 is raised to 10 and
        // gives 100.
        const double quality = std::isfinite(options.quality) ? options.quality : 10;
        m_quality->setValue(int(std::lround(std::clamp(quality, 10.0, 100.0) * qualitySteps)));
    }
    m_qualityText->setText(ExportSheetValues::qualityText(options.quality));
    m_transparencyRow->setVisible(supportsTransparency(options.format));
    m_transparency->setChecked(options.keepTransparency);

    m_where->setText(ExportSheetValues::folderEntry(options.folder, options));
    // The data set when the menu was built tells which folder an entry stands for.
    for (QAction* entry : m_whereMenu->actions())
        entry->setText(ExportSheetValues::folderEntry(ExportFolder(entry->data().toInt()), options));
    if (m_estimatedOptions != options) {
        // Remembers what the estimate is for, so the next sync with equal options skips this
        // block. Save is enabled only while the chosen folder resolves to a path.
        m_estimatedOptions = options;
        // A standard folder is resolved from the desktop's user-dirs file: read when the choices
        // change, not at every change of the model (each edit, each pointer move over the canvas).
        m_save->setEnabled(options.folderURL().has_value());
        requestEstimate();
    }
    refreshSizeLine();
    // The width is fixed; the height follows the rows the format shows. The card's size and the
    // sheet's minimum height would keep the old rows' until the next turn of the event loop.
    m_qualityRow->parentWidget()->updateGeometry();
    layout()->activate();
    // A changed height arrives in resizeEvent, which moves the shadow along.
    resize(sheetWidth, sizeHint().height());
}

// Hands over a function instead of the data, so the capture, recipe and options are read from the
// model when the estimator calls it and not at the time of the request.
void ExportSheet::requestEstimate()
{
    m_estimator.request([this] {
        return ExportSizeEstimator::Input { m_model.capture().image, m_model.outputRecipe(), m_model.exportOptions(),
            m_density };
    });
}

// Joins the pixel size, the estimator's current text and the format. It is called from sync, from
// showPreview and on each new estimator text, because these parts arrive at different times. Until
// the first show m_outputPixels has not been taken from a picture.
void ExportSheet::refreshSizeLine()
{
    const ExportOptions& options = m_model.exportOptions();
    const QSize shown = ExportSheetValues::shownSize(QSizeF(m_outputPixels), options, m_density);
    m_sizeLine->setText(ExportSheetValues::sizeLine(shown, m_estimator.text(), options.format));
}

void ExportSheet::keyPressEvent(QKeyEvent* event)
{
    // The name field, the buttons and the slider leave Return to their parent: one save per press.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        save();
        return;
    case Qt::Key_Escape:
        event->accept();
        cancel();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ExportSheet::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // a click on the sheet's empty area must not reach the dimmed layer
}

void ExportSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // As a QRectF, right() and bottom() are the true edges; those of QRect lie one pixel short.
    const QRectF area = rect();
    const double r = cornerRadius;
    QPainterPath shape;
    // Runs clockwise from the top left. The top corners stay square and only the bottom two are
    // rounded.
    shape.moveTo(area.topLeft());
    shape.lineTo(area.topRight());
    shape.lineTo(area.right(), area.bottom() - r);
    // Qt measures angles counter-clockwise from three o'clock, so a sweep of -90 from 0 turns from
    // the right edge down to the bottom. The second arc goes on from -90 to the left edge.
    shape.arcTo(QRectF(area.right() - 2 * r, area.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    shape.lineTo(area.left() + r, area.bottom());
    shape.arcTo(QRectF(area.left(), area.bottom() - 2 * r, 2 * r, 2 * r), -90, -90);
    shape.closeSubpath();
    painter.fillPath(shape, sheetColor);
}

// The shadow is a sibling and does not move with the sheet by itself, so moves and resizes both
// have to place it again.
void ExportSheet::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placeShadow();
}

void ExportSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeShadow();
}

// geometry() is in the parent's coordinates, which the shadow shares. Stacking it again keeps it
// directly beneath the sheet if the order of the siblings has changed.
void ExportSheet::placeShadow()
{
    if (auto* shadow = static_cast<SheetShadow*>(m_shadow.data())) {
        shadow->place(geometry());
        shadow->stackUnder(this);
    }
}

}
