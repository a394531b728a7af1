/*
 * Offers a button that asks the model to hide sensitive text, and a line that reports the outcome.
 * A press only calls the model; the text appears when refreshContent reads it back, and the
 * reading notice takes precedence over any result while the elements are still being read.
 */
#include "inspector/PrivacySection.h"

#include "controls/InspectorLook.h"
#include "controls/TextLabel.h"
#include "editor/EditorModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace pixoranda {

// The doubled ampersand is Qt's escape: the button reads "Find & hide", where a single one would
// mark a keyboard shortcut.
PrivacySection::PrivacySection(EditorModel& model, QWidget* parent)
    : ModelSection(model, { QStringLiteral("Privacy"), QStringLiteral("checkmark.shield"), false, {} }, std::nullopt, parent)
    , m_button(InspectorLook::smallButton(QStringLiteral("Find && hide"), this))
    , m_result(new TextLabel(this))
{
    auto* row = new QHBoxLayout;
    row->addWidget(new TextLabel(QStringLiteral("Hide sensitive info"), this));
    row->addStretch(1);
    row->addWidget(m_button);
    content()->addLayout(row);
    m_result->setFont(InspectorLook::font(12, QFont::Medium));
    content()->addWidget(m_result);
    content()->addWidget(InspectorLook::hintLabel(
        QStringLiteral("Hides emails, card numbers, IP addresses and API keys it finds. It can't see text inside images or "
                       "apps without Accessibility, so check before sharing."),
        this));
    connect(m_button, &QPushButton::clicked, this, [this] { this->model().hideSensitiveInfo(); });
}

void PrivacySection::refreshContent()
{
    // Until the walk has reported there is nothing to judge the shot by; a press then is answered
    // once it has.
    const std::optional<QString> result
        = model().readingElements() ? std::optional(readingText) : model().privacyResult();
    m_result->setText(result.value_or(QString()));
    // Without a result the label is hidden, not just emptied, so the layout keeps no blank line
    // for it.
    m_result->setVisible(result.has_value());
}

}
