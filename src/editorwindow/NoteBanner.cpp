/*
 * Builds one row of symbol, wrapped text and, when not trusted, a settings button, over a pale
 * tint. The button's pointer doubles as the stored state: trusted() reports whether it is missing.
 */
#include "editorwindow/NoteBanner.h"

#include "controls/IconButton.h"
#include "editorwindow/EditorAppearance.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace pixoranda {

NoteBanner::NoteBanner(const QString& text, bool trusted, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(new IconButton(IconButton::Look::still, QStringLiteral("info.circle"), 14, EditorAppearance::labelColor(), this));
    auto* label = new QLabel(this);
    // The note can quote an application's name: plain text, never markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(EditorAppearance::font(12));
    label->setText(text);
    // Stretch 1 gives the label the spare width, so the button keeps its natural width at the end
    // of the row.
    row->addWidget(label, 1);
    if (!trusted) {
        m_settings = new QPushButton(QStringLiteral("Open Settings"), this);
        m_settings->setFont(EditorAppearance::font(11));
        m_settings->setCursor(Qt::ArrowCursor);
        connect(m_settings, &QPushButton::clicked, this, [openSettings = std::move(openSettings)] {
            // The callback may be empty, and calling an empty std::function would throw.
            if (openSettings)
                openSettings();
        });
        row->addWidget(m_settings);
    }
}

void NoteBanner::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor(255, 204, 0, 38)); // yellow at 15 %
}

}
