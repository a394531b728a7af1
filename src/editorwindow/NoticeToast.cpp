/*
 * Lays out a warning symbol, a wrapped text and a dismiss button on a card, and paints the card
 * with its shadow in the margin around it. The layout, the size calculation and the painting use
 * the same margins, which keeps the content on the card. A click on the button only calls the
 * given callback, and sizeForCardWidth computes a size without applying it.
 */
#include "editorwindow/NoticeToast.h"

#include "controls/IconButton.h"
#include "controls/SoftShadow.h"
#include "editorwindow/EditorAppearance.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace pixoranda {

namespace {

constexpr double cornerRadius = 12;
const SoftShadow::Style shadow { QColor(0, 0, 0, 38), 12, QPointF(0, 4) }; // black at 15 %
const QMargins padding(16, 10, 16, 10);

}

NoticeToast::NoticeToast(const QString& text, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(cardMargins() + padding);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignTop);
    row->addWidget(new IconButton(IconButton::Look::still, QStringLiteral("exclamationmark.circle.fill"), 16, QColor(255, 149, 0), this), 0, Qt::AlignTop);
    m_text = new QLabel(this);
    // Notices quote file and window names: never read them as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(EditorAppearance::font(13));
    m_text->setText(text);
    row->addWidget(m_text, 1, Qt::AlignTop);
    m_dismiss = new IconButton(IconButton::Look::bare, QStringLiteral("xmark"), 14, EditorAppearance::secondaryLabelColor(), this);
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    connect(m_dismiss, &QAbstractButton::clicked, this, [dismiss = std::move(dismiss)] {
        if (dismiss)
            dismiss();
    });
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    setAccessibleName(text);
}

QString NoticeToast::text() const { return m_text->text(); }

void NoticeToast::setText(const QString& text)
{
    m_text->setText(text);
    setAccessibleName(text);
}

QMargins NoticeToast::cardMargins()
{
    const int reach = SoftShadow::reach(shadow);
    // The shadow is shifted 4 points down and shows less above the card, so the top margin is 4
    // smaller. A new offset in the shadow's style needs a new number here.
    return QMargins(reach, reach - 4, reach, reach);
}

QSize NoticeToast::sizeForCardWidth(int cardWidth) const
{
    const QMargins margins = cardMargins();
    const int natural = layout()->sizeHint().width() - margins.left() - margins.right();
    // The smallest of three widths wins: a natural 600 with 500 offered gives a card of 460, to
    // which the shadow margins are added.
    const int width = std::min({ natural, cardWidth, maximumCardWidth }) + margins.left() + margins.right();
    return QSize(width, layout()->heightForWidth(width));
}

void NoticeToast::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(cardMargins()));
    SoftShadow::paint(painter, card, cornerRadius, shadow);
    QPainterPath outline;
    outline.addRoundedRect(card, cornerRadius, cornerRadius);
    painter.fillPath(outline, QColor(250, 250, 252, 242));
    painter.setPen(QPen(QColor(0, 0, 0, 26), 0.5));
    // Inset by half its 0.5 width, the hairline lies wholly inside the card's edge.
    painter.drawRoundedRect(card.adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius - 0.25, cornerRadius - 0.25);
}

}
