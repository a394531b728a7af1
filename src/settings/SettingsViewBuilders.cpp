/*
 * Builds the shared pieces of the settings panes from brand labels, plain layouts and one
 * self-painted chip. The header, caption, status row and dot are returned without a parent, so the
 * caller must put each into a layout or give it one. Their inner labels and chips are created as
 * children and go with them.
 */
#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"
#include "settings/BrandLabel.h"
#include "settings/SettingsView.h"
#include "settings/StatusDot.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace pixoranda {

namespace {

// The capsule chip of a status row: an 11-point caption on a coloured capsule, 18 high.
class StatusChip final : public QWidget {
public:
    StatusChip(const QString& text, const QColor& fill, const QColor& ink, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
        , m_fill(fill)
        , m_ink(ink)
    {
        // The caption is painted, not held in a label, so assistive tools need it as a name.
        setAccessibleName(text);
        // Rounded up so the caption is not clipped: an advance of 40.3 plus 14 of padding is 54.3,
        // which gives a width of 55.
        const double width = QFontMetricsF(font()).horizontalAdvance(text) + 2 * padding;
        setFixedSize(int(std::ceil(width)), 18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(capsule(QRectF(rect())), m_fill);
        painter.setFont(font());
        painter.setPen(m_ink);
        painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }

private:
    static constexpr double padding = 7;
    // Measuring and painting both use this font; with different ones the fixed width would no
    // longer fit the text.
    static QFont font() { return brandFont(11, QFont::DemiBold); }
    QString m_text;
    QColor m_fill;
    QColor m_ink;
};

QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}

QWidget* SettingsView::paneHeader(const QString& title, const std::optional<QString>& subtitle)
{
    auto* header = new QWidget;
    QVBoxLayout* layout = column(header, 4);
    layout->addWidget(brandLabel(title, brandFont(24, QFont::Black, -0.7), brandInk(), header));
    if (subtitle)
        layout->addWidget(wrappingBrandLabel(*subtitle, brandFont(13, QFont::Normal), brandSecondary(), header));
    return header;
}

QWidget* SettingsView::sectionLabel(const QString& caption)
{
    QLabel* label = brandLabel(caption, brandFont(11, QFont::Bold, 0.4), withOpacity(brandInk(), 0.55));
    // The caption brings its own gaps, 20 above and 7 below, so a pane adds no spacing around it.
    label->setContentsMargins(4, 20, 0, 7);
    return label;
}

QWidget* SettingsView::statusRow(const QString& title, const std::optional<QString>& chip, const QColor& chipFill,
    const QColor& chipText, const std::optional<QString>& note)
{
    auto* block = new QWidget;
    QVBoxLayout* layout = column(block, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(brandLabel(title, brandFont(14, QFont::DemiBold), brandInk(), block), 0, Qt::AlignVCenter);
    if (chip)
        row->addWidget(new StatusChip(*chip, chipFill, chipText, block), 0, Qt::AlignVCenter);
    // Takes the spare width, which keeps title and chip together at the left.
    row->addStretch();
    layout->addLayout(row);
    if (note) {
        // Two more points between the note's lines than the font's own leading.
        QLabel* text = wrappingBrandLabel(QString(), brandFont(12, QFont::Normal), brandSecondary(), block);
        text->setTextFormat(Qt::RichText);
        // The note is escaped because the label reads markup: "a < b" must appear as typed and not
        // open a tag.
        text->setText(QStringLiteral("<p style=\"-qt-line-height-type: line-distance; line-height: 2px; margin: 0\">")
            + note->toHtmlEscaped() + QStringLiteral("</p>"));
        // The plain note, so that a screen reader is not handed the markup.
        text->setAccessibleName(*note);
        layout->addWidget(text);
    }
    return block;
}

StatusDot* SettingsView::statusDot(const QColor& color, const QString& text) { return new StatusDot(color, text); }

}
