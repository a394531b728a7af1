/*
 * Builds the view's widgets, keeps them in line with the state and paints the background behind
 * them. buildLayout runs once and ends in rebuildContent, which later runs after each state
 * change: it derives the content from m_state, returns early if nothing differs, and otherwise
 * updates the picture, dots, texts and buttons before measuring the column again. Painting blends
 * the two glow positions by the move's progress and keeps the result as an image while the glow is
 * at rest.
 */
#include "onboarding/Illustrations.h"
#include "onboarding/OnboardingButtonRow.h"
#include "onboarding/OnboardingGlow.h"
#include "onboarding/OnboardingPicture.h"
#include "onboarding/OnboardingStepDots.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/SpacedText.h"
#include "platform/PainterRatio.h"
#include "settings/AllowedChip.h"
#include "settings/BrandButtons.h"
#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"
#include "settings/BrandLabel.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

namespace pixoranda {

namespace {

constexpr QSize viewSize(600, 660);
// The picture ends at y 316, 34 above the column, and the column's width is 600 less a 64 margin
// on either side.
constexpr QRect pictureArea(0, 56, 600, 260);
constexpr QPoint columnOrigin(64, 350);
constexpr int columnWidth = 472;

// Gives no image when there is no application or it has no icon; the scene then shows its star
// burst.
std::optional<QImage> iconImage(const std::optional<DesktopApplication>& application)
{
    if (!application)
        return std::nullopt;
    const QIcon icon = application->icon();
    if (icon.isNull())
        return std::nullopt;
    return icon.pixmap(128).toImage();
}

}

void OnboardingView::buildLayout()
{
    setFixedSize(viewSize);
    setPalette(brandLightPalette());
    setAutoFillBackground(false);
    // paintEvent covers every pixel (band and white): the window's own background under it would
    // be painted on every frame of the picture for nothing.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // The picture keeps this function and calls it on later step changes too, so it reads m_state
    // and m_peers as they are at that moment, not as they were when the layout was built.
    const OnboardingPicture::MakeScene makeScene = [this](OnboardingStep step, QWidget* parent) -> Loop* {
        switch (step) {
        case OnboardingStep::intro:
            return new IntroIllustration(parent);
        case OnboardingStep::screen:
            return new ScreenIllustration(parent);
        case OnboardingStep::access:
            return new AccessIllustration(parent);
        case OnboardingStep::ai:
            // Any state but connected is drawn as linking. The icon is passed as a function, which
            // reads m_claude when it is called.
            return new ConnectIllustration(m_state.ai != AIState::connected, m_state.ai == AIState::connected,
                [this] { return iconImage(m_claude); }, parent);
        case OnboardingStep::later:
            return new LaterIllustration(m_peers.now ? m_peers.now : &QDateTime::currentDateTime, parent);
        case OnboardingStep::done:
            break;
        }
        return new DoneIllustration(parent);
    };
    // The picture needs its label on construction, so the content is computed here once, ahead of
    // rebuildContent.
    m_content = onboardingContent(m_state);
    m_picture = new OnboardingPicture(makeScene, m_state.step, m_content.pictureLabel, this);
    m_picture->setGeometry(pictureArea);

    m_column = new QWidget(this);
    m_column->setFixedWidth(columnWidth);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_eyebrow = brandLabel({}, brandFont(13, QFont::DemiBold), QColor(110, 110, 115), m_column);
    m_eyebrow->setObjectName(QStringLiteral("eyebrow"));
    m_eyebrow->setFixedHeight(18);
    column->addWidget(m_eyebrow);
    column->addSpacing(6);
    m_title = brandLabel({}, brandFont(30, QFont::Bold, -0.6), brandInk(), m_column);
    m_title->setObjectName(QStringLiteral("title"));
    column->addWidget(m_title);
    column->addSpacing(10);
    m_body = new SpacedText(brandFont(16.5, QFont::Normal), brandSecondary(), 4, m_column);
    m_body->setFixedWidth(450);
    column->addWidget(m_body);
    column->addSpacing(26);
    m_buttons = new OnboardingButtonRow(m_column);
    connect(m_buttons, &OnboardingButtonRow::triggered, this, &OnboardingView::perform);
    column->addWidget(m_buttons);
    column->addSpacing(12);
    m_hint = wrappingBrandLabel({}, brandFont(12.5, QFont::Normal), QColor(134, 134, 139), m_column);
    m_hint->setMaximumWidth(470);
    // An empty hint still takes up 18 points of the column.
    m_hint->setMinimumHeight(18);
    m_hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_hint);
    column->addStretch();

    auto* back = new BrandGhostButtonStyle(QStringLiteral("Back"), { .height = 30, .fontSize = 13 }, this);
    back->setObjectName(QStringLiteral("back"));
    // Placed by its right edge, 16 from the window's, so the button must already have its final
    // width here.
    back->move(viewSize.width() - 16 - back->width(), 12);
    connect(back, &QAbstractButton::clicked, this, &OnboardingView::back);
    m_back = back;

    m_dots = new OnboardingStepDots(m_state.step, this);
    // The row has fixed its own size of 93 by 7, so it lands at x 253 and y 627.
    m_dots->move((viewSize.width() - m_dots->width()) / 2, viewSize.height() - 26 - m_dots->height());
    connect(m_dots, &OnboardingStepDots::chosen, this, &OnboardingView::go);

    // Return presses the step's primary button (a default button works only in a dialog).
    for (const int key : { Qt::Key_Return, Qt::Key_Enter }) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &OnboardingView::pressPrimary);
    }

    // m_content already equals what this call computes; only m_contentShown, still false, keeps it
    // from returning early with the labels empty.
    rebuildContent();
}

void OnboardingView::rebuildContent()
{
    OnboardingContent content = onboardingContent(m_state);
    // The permission poll answers every second, mostly with nothing new: then nothing is touched.
    if (m_contentShown && content == m_content && m_picture->step() == m_state.step)
        return;
    m_contentShown = true;
    m_content = std::move(content);
    // The transition plays only in a visible window; the first scene and changes made while hidden
    // appear at once.
    m_picture->setStep(m_state.step, m_content.pictureLabel, isVisible());
    // The cast gives null for the other steps' scenes. A connect scene already on show got its
    // flags when it was made, so a change of the AI state has to be passed on here.
    if (auto* connect = qobject_cast<ConnectIllustration*>(m_picture->scene()))
        connect->setFlags(m_state.ai != AIState::connected, m_state.ai == AIState::connected);
    m_dots->setCurrent(m_state.step);
    m_back->setVisible(onboardingHasBack(m_state.step));

    m_eyebrow->setText(m_content.eyebrow);
    m_title->setText(m_content.title);
    if (m_body->text() != m_content.body)
        m_body->setText(m_content.body);
    m_hint->setText(m_content.hint);
    m_buttons->setButtons(m_content.buttons);
    // Follows the texts and buttons, because the column's height is measured from them.
    placeColumn();
    update(m_column->geometry());
    // Emitted last, so a listener finds state, content and widgets in agreement; an unchanged poll
    // emits nothing.
    emit stateChanged();
}

void OnboardingView::placeColumn()
{
    // No layout of the view manages the column, so its height is worked out here from how the text
    // wraps at the fixed width.
    const QSize size(columnWidth, m_column->layout()->totalHeightForWidth(columnWidth));
    m_column->setGeometry(QRect(columnOrigin, size));
    // Laid out now, also while the window is hidden: what is measured is what is drawn.
    m_column->layout()->setGeometry(QRect(QPoint(), size));
}

QList<QWidget*> OnboardingView::buttonRow() const { return m_buttons->widgets(); }

QAbstractButton* OnboardingView::primaryButton() const { return m_buttons->primary(); }

QString OnboardingView::hintText() const { return m_hint->text(); }

void OnboardingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const OnboardingGlowCentres centres = interpolatedGlowCentres(m_glowFrom, m_glowTo, m_glowProgress);
    // The centres differ on each frame of a move, so the band is painted directly and the kept
    // image is left alone.
    if (m_glowMove.state() == QAbstractAnimation::Running) {
        painter.fillRect(rect(), Qt::white);
        paintOnboardingGlow(painter, centres, width());
        return;
    }
    // At rest the band is one picture: the moving scene above it repaints the background under
    // itself on every frame, which is then a copy of the pixels it covers, not the band's
    // gradients enlarged again.
    const double ratio = painterDevicePixelRatio(painter);
    const QSize bandSize(width(), int(onboardingGlowBandHeight));
    // The image is rebuilt when the centres, the screen's scale or the band's size change. Its
    // size is in device pixels: a width of 600 at a ratio of 2 makes 1200.
    if (m_glowPicture.isNull() || m_glowPictureCentres != centres || m_glowPicture.devicePixelRatio() != ratio
        || m_glowPicture.size() != bandSize * ratio) {
        m_glowPicture = QImage(bandSize * ratio, QImage::Format_RGB32); // opaque: a frame copies it, blending nothing
        // Set before the painter opens, so the glow is painted in points as on the widget.
        m_glowPicture.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, so white goes in before the glow is painted over
        // it.
        m_glowPicture.fill(Qt::white);
        QPainter band(&m_glowPicture);
        paintOnboardingGlow(band, centres, width());
        m_glowPictureCentres = centres;
    }
    painter.drawImage(QPointF(), m_glowPicture);
    // The rest must be filled here, as Qt clears nothing under an opaque widget.
    painter.fillRect(QRect(0, bandSize.height(), width(), height() - bandSize.height()), Qt::white);
}

void OnboardingView::paintChangeFrame(QPainter& painter, double progress)
{
    painter.fillRect(rect(), Qt::white);
    // Uses the progress passed in, not m_glowProgress, so drawing a frame does not disturb a
    // running move.
    paintOnboardingGlow(painter, interpolatedGlowCentres(m_glowFrom, m_glowTo, progress), width());
    painter.save();
    // The picture draws in its own coordinates, so the origin moves to its corner for this one
    // call.
    painter.translate(m_picture->pos());
    m_picture->paintChange(painter, progress);
    painter.restore();
    // Children only: the column's own background would cover the glow and white already painted.
    m_column->render(&painter, m_column->pos(), QRegion(), QWidget::DrawChildren);
}

void OnboardingView::mousePressEvent(QMouseEvent* event)
{
    // The window moves when its background is dragged.
    if (event->button() == Qt::LeftButton && window()->windowHandle()) {
        window()->windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

}
