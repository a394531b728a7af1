/*
 * Draws a fixed-size floating browser for screenshots and passes its keys on to hooks. `present`
 * shows the window and grabs the keyboard, and `dismiss` undoes both; in between, key events go to
 * `onKeyDown` or `onFlagsChanged`. The controller holds the items and the selection, and its
 * `stateChanged` signal moves the chevrons and asks for a repaint. Painting and chevron placement
 * both start from `layout`, so their rectangles agree. The picture, caption, strip and hint bar
 * are painted by hand, while the chevrons are child widgets.
 */
#include "history/ScreenshotHistoryPanel.h"

#include "history/ScreenshotHistoryController.h"
#include "platform/Compositor.h"
#include "platform/RelativeDuration.h"
#include "platform/SymbolIcons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWindow>

namespace pixoranda {

namespace {

constexpr int panelWidth = 680;
constexpr int panelHeight = 500;
constexpr qreal inset = 18;
constexpr qreal spacing = 14;
constexpr qreal stripHeight = 42;
constexpr qreal captionHeight = 20;
constexpr qreal hintHeight = 22;
const QColor panelTone(28, 28, 30);

QColor white(qreal opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }
const QColor secondary = white(0.55);

QFont uiFont(qreal pointSize, QFont::Weight weight = QFont::Normal)
{
    QFont f = QApplication::font();
    f.setPointSizeF(pointSize);
    f.setWeight(weight);
    return f;
}

// A chevron drawn as two strokes; accessible by its name.
class Chevron final : public QWidget {
public:
    Chevron(bool left, QWidget* parent) : QWidget(parent), m_left(left)
    {
        setAccessibleName(left ? QStringLiteral("Older") : QStringLiteral("Newer"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setBright(bool bright)
    {
        // `placeChevrons` calls this after each state change; leaving early saves a repaint when
        // the brightness stays the same.
        if (bright == m_bright)
            return;
        m_bright = bright;
        update();
    }
    bool isBright() const { return m_bright; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(m_bright ? 0.9 : 0.2);
        // As tall as a 22-point semibold chevron glyph.
        const QPointF c = QRectF(rect()).center();
        SymbolIcons::paint(painter, QRectF(c - QPointF(11, 11), QSizeF(22, 22)),
            m_left ? QStringLiteral("chevron.left") : QStringLiteral("chevron.right"), Qt::white);
    }

private:
    bool m_left;
    bool m_bright = false;
};

// Scales a size to the largest that fits, keeping its proportions, and centres it. A 1400x700
// picture in a 548x322 area becomes 548x274 with 24 free above and below; a smaller picture is
// enlarged. An empty size has no proportions to keep, so the whole area is returned.
QRectF fitted(QSizeF size, const QRectF& into)
{
    if (size.isEmpty())
        return into;
    size.scale(into.size(), Qt::KeepAspectRatio);
    return QRectF(into.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

}

ScreenshotHistoryPanel::ScreenshotHistoryPanel(ScreenshotHistoryController* controller)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
    , m_controller(controller)
    , m_previewShadow(6, 6, QColor::fromRgbF(0, 0, 0, 0.33f))
{
    setFixedSize(panelWidth, panelHeight);
    setFocusPolicy(Qt::StrongFocus);
    // The window manager is bypassed and showing the panel does not activate it, so it relies on
    // the grab in `present` for its keys.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A translucent window needs a compositor to blend it. Without one, a mask cuts the window to
    // the rounded shape, with hard edges, and `paintEvent` fills it opaque.
    if (Compositor::isRunning()) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        QPainterPath corners;
        corners.addRoundedRect(QRectF(rect()), 20, 20);
        setMask(QRegion(corners.toFillPolygon().toPolygon()));
    }
    auto* older = new Chevron(true, this);
    auto* newer = new Chevron(false, this);
    older->setObjectName(QStringLiteral("older"));
    newer->setObjectName(QStringLiteral("newer"));
    if (m_controller)
        connect(m_controller, &ScreenshotHistoryController::stateChanged, this, [this] {
            placeChevrons();
            update();
        });
    // The caption's date counts on while the panel is up.
    auto* clock = new QTimer(this);
    clock->setInterval(1000);
    connect(clock, &QTimer::timeout, this, [this] { if (isVisible()) update(); });
    clock->start();
}

ScreenshotHistoryPanel::~ScreenshotHistoryPanel() = default;

// Shows the panel and reports whether it holds the keyboard. The window is shown first, because
// the grab needs a native window. A false result leaves the panel on screen, so the caller has to
// decide what to do with it.
bool ScreenshotHistoryPanel::present()
{
    placeChevrons();
    show();
    raise();
    grabKeyboard();
    // Qt keeps the grab to itself whether the server granted it or not: ask the window again,
    // which grants a grab we already hold.
    return windowHandle() && windowHandle()->setKeyboardGrabEnabled(true);
}

void ScreenshotHistoryPanel::dismiss()
{
    releaseKeyboard();
    hide();
    // The cached previews are dropped, so a hidden panel keeps no scaled pictures and the next
    // `present` makes them afresh.
    m_previews.clear();
}

int ScreenshotHistoryPanel::keyCode(int qtKey)
{
    using C = ScreenshotHistoryController;
    switch (qtKey) {
    case Qt::Key_X: return C::keyX;
    case Qt::Key_Backspace: return C::keyBackspace;
    case Qt::Key_Delete: return C::keyDelete;
    case Qt::Key_I: return C::keyI;
    case Qt::Key_Return: return C::keyReturn;
    case Qt::Key_Enter: return C::keyEnter;
    case Qt::Key_Escape: return C::keyEscape;
    case Qt::Key_Left: return C::keyLeft;
    case Qt::Key_Right: return C::keyRight;
    case Qt::Key_V: return C::keyV;
    default: return -1;
    }
}

QString ScreenshotHistoryPanel::keyName(int qtKey)
{
    // Named by hand because portable text shortens some of these, such as `Esc` and `Del`. A key
    // for which Qt has no text falls back to its code in hex.
    switch (qtKey) {
    case Qt::Key_Escape: return QStringLiteral("Escape");
    case Qt::Key_Return: return QStringLiteral("Return");
    case Qt::Key_Enter: return QStringLiteral("Enter");
    case Qt::Key_Backspace: return QStringLiteral("Backspace");
    case Qt::Key_Delete: return QStringLiteral("Delete");
    case Qt::Key_Left: return QStringLiteral("Left");
    case Qt::Key_Right: return QStringLiteral("Right");
    default: break;
    }
    const QString name = QKeySequence(qtKey).toString(QKeySequence::PortableText);
    return name.isEmpty() ? QStringLiteral("0x%1").arg(qtKey, 0, 16) : name;
}

bool ScreenshotHistoryPanel::isModifierKey(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta || key == Qt::Key_Super_L
        || key == Qt::Key_Super_R || key == Qt::Key_Shift || key == Qt::Key_AltGr || key == Qt::Key_Hyper_L;
}

bool ScreenshotHistoryPanel::event(QEvent* event)
{
    // A key that could be a shortcut is claimed here, so that no shortcut of ours fires while the
    // panel is up: the key press that follows goes to the key hook.
    if (event->type() == QEvent::ShortcutOverride && onKeyDown) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

// Modifiers go to their own hook and still reach the base class. Another key stops here when
// `onKeyDown` returns true; a false result or an empty hook passes it on to the base class.
void ScreenshotHistoryPanel::keyPressEvent(QKeyEvent* event)
{
    if (isModifierKey(event->key())) {
        if (onFlagsChanged)
            onFlagsChanged(event->modifiers());
    } else if (onKeyDown && onKeyDown(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScreenshotHistoryPanel::keyReleaseEvent(QKeyEvent* event)
{
    // Qt reports auto-repeat as pairs of release and press, so without this test a held modifier
    // would seem to be let go. The flags passed on describe the state after the event: releasing
    // the last modifier gives an empty set.
    if (isModifierKey(event->key()) && !event->isAutoRepeat() && onFlagsChanged)
        onFlagsChanged(event->modifiers());
    QWidget::keyReleaseEvent(event);
}

// Works up from the bottom edge and gives the picture row what is left. In the 680x500 window with
// an inset of 18, the hints take y 460 to 482, the strip 404 to 446, the caption 370 to 390 and
// the row 18 to 356. Without a caption the row reaches down to 390.
ScreenshotHistoryPanel::Layout ScreenshotHistoryPanel::layout() const
{
    Layout layout;
    const QRectF content = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    layout.hints = QRectF(content.left(), content.bottom() - hintHeight, content.width(), hintHeight);
    layout.area = QRectF(content.left(), content.top(), content.width(), content.height() - hintHeight - spacing);
    // A null controller counts as empty too, so code that finds `empty` false may use the
    // controller without another test. When it is true, the rectangles further down are left at
    // their defaults.
    layout.empty = !m_controller || m_controller->items().empty();
    if (layout.empty)
        return layout;
    layout.captioned = m_controller->selectedItem().has_value();
    const QRectF& area = layout.area;
    layout.strip = QRectF(area.left(), area.bottom() - stripHeight, area.width(), stripHeight);
    layout.caption = QRectF(area.left(), layout.strip.top() - spacing - captionHeight, area.width(), captionHeight);
    const qreal rowBottom = (layout.captioned ? layout.caption.top() : layout.strip.top()) - spacing;
    layout.row = QRectF(area.left(), area.top(), area.width(), rowBottom - area.top());
    // Chevrons 30 wide, 10 apart from the preview.
    layout.preview = layout.row.adjusted(40, 0, -40, 0);
    return layout;
}

// Lines the chevrons up with the picture row and brightens those that lead somewhere. Index 0 is
// the newest item: with three items and index 0 selected, `older` is bright and `newer` dim; with
// a single item both are dim. The two are found by the object names set in the constructor.
void ScreenshotHistoryPanel::placeChevrons()
{
    auto* older = findChild<Chevron*>(QStringLiteral("older"));
    auto* newer = findChild<Chevron*>(QStringLiteral("newer"));
    const Layout placed = layout();
    older->setVisible(!placed.empty);
    newer->setVisible(!placed.empty);
    if (placed.empty)
        return;
    const int count = int(m_controller->items().size());
    const int selected = m_controller->selected();
    older->setGeometry(QRectF(placed.row.left(), placed.row.top(), 30, placed.row.height()).toRect());
    newer->setGeometry(QRectF(placed.row.right() - 30, placed.row.top(), 30, placed.row.height()).toRect());
    older->setBright(selected < count - 1);
    newer->setBright(selected > 0);
}

void ScreenshotHistoryPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 20, 20);
    QColor fill = panelTone;
    if (Compositor::isRunning())
        fill.setAlphaF(0.88f);
    painter.fillPath(shape, fill);
    if (!m_controller)
        return;
    const Layout placed = layout();
    if (placed.empty)
        paintEmpty(painter, placed);
    else
        paintBrowser(painter, placed);
    paintHints(painter, placed.hints);
}

void ScreenshotHistoryPanel::paintEmpty(QPainter& painter, const Layout& layout)
{
    const QRectF& area = layout.area;
    const QPointF centre = area.center();
    SymbolIcons::paint(painter, QRectF(centre.x() - 22, centre.y() - 72, 44, 44), QStringLiteral("photo.on.rectangle.angled"), secondary);

    painter.setPen(Qt::white);
    painter.setFont(uiFont(15, QFont::DemiBold));
    painter.drawText(QRectF(area.left(), centre.y() - 22, area.width(), 26), Qt::AlignCenter, QStringLiteral("No screenshots yet"));
    painter.setPen(secondary);
    painter.setFont(uiFont(10.5));
    painter.drawText(QRectF(area.left(), centre.y() + 8, area.width(), 20), Qt::AlignCenter,
        QStringLiteral("Take one with Print, Ctrl+Alt+Super+4 or Ctrl+Alt+Super+3."));
}

void ScreenshotHistoryPanel::paintBrowser(QPainter& painter, const Layout& layout)
{
    paintPreview(painter, layout);
    if (layout.captioned)
        paintCaption(painter, layout);
    paintStrip(painter, layout);
}

// Gives the picture scaled to `size`, which counts device pixels, with its corners rounded. The
// result is kept under `key` and reused while size and pixel ratio match, so the repaint every
// second costs no new scaling. The reference points into `m_previews`: use it before `dismiss`
// clears them.
const QImage& ScreenshotHistoryPanel::roundedPreview(const QString& key, const QImage& large, QSize size, qreal ratio)
{
    QImage& made = m_previews[key];
    if (made.size() == size && made.devicePixelRatio() == ratio)
        return made;
    // Scaled once with area averaging, which a 1400-pixel picture shrunk to a third needs to stay
    // sharp, then cut to its rounded corners with antialiasing (a clip path would leave them
    // stair-stepped).
    made = large.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter corners(&made);
    corners.setRenderHint(QPainter::Antialiasing);
    // This mode keeps the picture only as far as the drawn source is opaque. A full-size mask is
    // drawn rather than the path itself, since a fill touches just the pixels the path covers and
    // would leave the corners as they were.
    corners.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(), QSizeF(size)), 6 * ratio, 6 * ratio);
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter masking(&mask);
        masking.setRenderHint(QPainter::Antialiasing);
        masking.fillPath(shape, Qt::black);
    }
    corners.drawImage(0, 0, mask);
    corners.end();
    // Set after the painter has ended: a ratio of 2 in place earlier would have doubled its
    // coordinates, which are raw pixels here.
    made.setDevicePixelRatio(ratio);
    return made;
}

void ScreenshotHistoryPanel::paintPreview(QPainter& painter, const Layout& layout)
{
    ScreenshotHistoryController& controller = *m_controller;
    QPainterPath previewShape;
    previewShape.addRoundedRect(layout.preview, 10, 10);
    painter.fillPath(previewShape, QColor::fromRgbF(0, 0, 0, 0.25f));
    const std::optional<ScreenshotItem> item = controller.selectedItem();
    const std::optional<QImage> large = item ? controller.thumbnail(*item, ScreenshotHistoryController::ImageSize::large) : std::nullopt;
    if (large) {
        const qreal ratio = devicePixelRatioF();
        const QRectF target = fitted(large->size(), layout.preview.adjusted(8, 8, -8, -8));
        // Position and size are rounded to whole device pixels and turned back into logical units,
        // so the prepared picture is drawn one to one, without a second, blurring scale. At ratio
        // 1.5 a left edge of 74.3 gives 111.45, rounded to 111, which is 74.
        const QRect device(QPoint(qRound(target.left() * ratio), qRound(target.top() * ratio)),
            QSize(qRound(target.width() * ratio), qRound(target.height() * ratio)));
        const QRectF snapped(QPointF(device.left() / ratio, device.top() / ratio), QSizeF(device.size()) / ratio);
        m_previewShadow.paint(painter, snapped, large->hasAlphaChannel());
        // A very thin picture can round to nothing: 1400x1 would be 548 wide and about 0.4 high at
        // ratio 1, which leaves no image to draw.
        if (!device.isEmpty())
            painter.drawImage(snapped.topLeft(), roundedPreview(item->file, *large, device.size(), ratio));
        return;
    }
    if (item && controller.isMissing(*item)) {
        // Its file is gone or broken: said so, and nothing more is drawn until something changes.
        const QPointF centre = layout.preview.center();
        SymbolIcons::paint(painter, QRectF(centre.x() - 14, centre.y() - 26, 28, 28), QStringLiteral("exclamationmark.triangle"), secondary);
        painter.setPen(secondary);
        painter.setFont(uiFont(11));
        painter.drawText(QRectF(layout.preview.left(), centre.y() + 8, layout.preview.width(), 20), Qt::AlignCenter,
            QStringLiteral("Picture not found"));
        return;
    }
    // The decode is running: a small spinner.
    painter.save();
    painter.setPen(QPen(white(0.6), 2.5, Qt::SolidLine, Qt::RoundCap));
    // The phase runs from 0 to 11 in steps of 80 ms, so a turn takes 960 ms. Angles are in
    // sixteenths of a degree and negative ones run clockwise: phase 3 starts the arc at -90
    // degrees, and it spans 270.
    const int phase = int(QDateTime::currentMSecsSinceEpoch() / 80 % 12);
    painter.drawArc(QRectF(layout.preview.center() - QPointF(9, 9), QSizeF(18, 18)), -phase * 30 * 16, 270 * 16);
    painter.restore();
    // Each paint of the spinner asks for the next, so the animation ends by itself once the
    // picture or the note is painted instead.
    QTimer::singleShot(80, this, qOverload<>(&QWidget::update));
}

void ScreenshotHistoryPanel::paintCaption(QPainter& painter, const Layout& layout)
{
    ScreenshotHistoryController& controller = *m_controller;
    // Can be read without a test because `paintBrowser` comes here only when `layout` found a
    // selected item.
    const ScreenshotItem item = *controller.selectedItem();
    // An item dated later than the controller's clock would have a negative age; it counts as 0
    // seconds.
    const qint64 age = std::max<qint64>(0, item.date.secsTo(controller.now()));
    const std::vector<std::pair<QString, bool>> texts {
        { QStringLiteral("%1 of %2").arg(controller.selected() + 1).arg(controller.items().size()), true }, { QStringLiteral("·"), false },
        { label(item.source), false }, { QStringLiteral("·"), false },
        { relativeDuration(std::chrono::seconds(age)), false }, { QStringLiteral("ago"), false } };
    const QFont plain = uiFont(11);
    const QFont bold = uiFont(11, QFont::DemiBold);
    qreal width = 0;
    for (const auto& [text, strong] : texts)
        width += QFontMetricsF(strong ? bold : plain).horizontalAdvance(text) + 6;
    // The sum has a gap of 6 after the last text as well, which is taken off before centring.
    qreal x = layout.caption.center().x() - (width - 6) / 2;
    for (const auto& [text, strong] : texts) {
        painter.setFont(strong ? bold : plain);
        painter.setPen(strong ? QColor(Qt::white) : secondary);
        const qreal advance = QFontMetricsF(painter.font()).horizontalAdvance(text);
        painter.drawText(QRectF(x, layout.caption.top(), advance + 1, layout.caption.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        x += advance + 6;
    }
}

void ScreenshotHistoryPanel::paintStrip(QPainter& painter, const Layout& layout)
{
    // Older on the left, the newest on the right.
    ScreenshotHistoryController& controller = *m_controller;
    const int selected = controller.selected();
    const std::vector<int> cells = controller.visibleItems();
    // Cells are 56 wide with gaps of 6: five take 304, so the first starts 152 left of the centre,
    // and each step is 62.
    const qreal stripWidth = cells.size() * 56 + (cells.size() - 1) * 6.0;
    qreal x = layout.strip.center().x() - stripWidth / 2;
    const QColor accent = palette().color(QPalette::Highlight);
    for (const int index : cells) {
        const QRectF cell(x, layout.strip.center().y() - 19, 56, 38);
        QPainterPath cellShape;
        cellShape.addRoundedRect(cell, 5, 5);
        painter.save();
        painter.setOpacity(index == selected ? 1.0 : 0.6);
        painter.fillPath(cellShape, white(0.08));
        if (const std::optional<QImage> small = controller.thumbnail(controller.items()[size_t(index)], ScreenshotHistoryController::ImageSize::small))
            painter.drawImage(fitted(small->size(), cell.adjusted(2, 2, -2, -2)), *small);
        if (index == selected) {
            painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            painter.drawPath(cellShape);
        }
        painter.restore();
        x += 62;
    }
}

void ScreenshotHistoryPanel::paintHints(QPainter& painter, const QRectF& bar)
{
    static const std::array<std::pair<const char*, const char*>, 5> hints { {
        { "← →", "Browse" }, { "Release", "Paste" }, { "Esc", "Cancel" }, { "I", "Edit" }, { "X", "Delete" } } };
    const QFont capFont = uiFont(10.5, QFont::DemiBold);
    const QFont labelFont = uiFont(10.5);
    const QFontMetricsF capMetrics(capFont);
    const QFontMetricsF labelMetrics(labelFont);
    // Each hint takes its cap text plus 12 for padding, then 5, the label and 14 up to the next
    // hint. The drawing loop advances by the same amounts, so change both together or the bar is
    // no longer centred. The 14 after the last label is taken off again.
    qreal width = 0;
    for (const auto& [cap, text] : hints)
        width += capMetrics.horizontalAdvance(QString::fromUtf8(cap)) + 12 + 5 + labelMetrics.horizontalAdvance(QLatin1String(text)) + 14;
    qreal x = bar.center().x() - (width - 14) / 2;
    for (const auto& [cap, text] : hints) {
        const QString capText = QString::fromUtf8(cap);
        const QRectF capRect(x, bar.center().y() - capMetrics.height() / 2 - 2, capMetrics.horizontalAdvance(capText) + 12,
            capMetrics.height() + 4);
        QPainterPath capShape;
        capShape.addRoundedRect(capRect, 5, 5);
        painter.fillPath(capShape, white(0.14));
        painter.setFont(capFont);
        painter.setPen(Qt::white);
        painter.drawText(capRect, Qt::AlignCenter, capText);
        x = capRect.right() + 5;
        painter.setFont(labelFont);
        painter.setPen(secondary);
        const qreal labelWidth = labelMetrics.horizontalAdvance(QLatin1String(text));
        painter.drawText(QRectF(x, bar.top(), labelWidth + 1, bar.height()), Qt::AlignVCenter | Qt::AlignLeft, QLatin1String(text));
        x += labelWidth + 14;
    }
}

}
