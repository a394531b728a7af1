/*
 * Turns a list of button specs into a row of widgets, reusing those already there. setButtons
 * matches old widgets to new specs, makes the missing ones, brings each up to date through apply,
 * rebuilds the layout, moves focus and finally retires what is left over. m_specs and m_widgets
 * run in parallel: press and primary use an index found in one to read the other, so both must
 * change together.
 */
#include "onboarding/OnboardingButtonRow.h"

#include "settings/AllowedChip.h"
#include "settings/BrandButtons.h"
#include "settings/RetireWidget.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <algorithm>

namespace pixoranda {

namespace {

using Kind = OnboardingButton::Kind;

// Action, enabled state and opacity are left out because they can change on a living widget: apply
// sets the last two, and press looks up the action at the click.
bool sameWidget(const OnboardingButton& a, const OnboardingButton& b) { return a.kind == b.kind && a.title == b.title; }

}

OnboardingButtonRow::OnboardingButtonRow(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    m_layout->addStretch();
}

void OnboardingButtonRow::setButtons(const std::vector<OnboardingButton>& buttons)
{
    if (buttons == m_specs)
        return;
    std::vector<QWidget*> kept = std::move(m_widgets);
    std::vector<OnboardingButton> keptSpecs = std::move(m_specs);
    m_widgets.clear();
    m_specs = buttons;
    for (const OnboardingButton& spec : buttons) {
        QWidget* widget = nullptr;
        for (size_t i = 0; i < kept.size(); ++i)
            if (kept[i] && sameWidget(keptSpecs[i], spec)) {
                // Emptying the slot lets a widget be taken only once, so two equal specs get two
                // different widgets. What remains in kept afterwards is what has to go.
                widget = std::exchange(kept[i], nullptr);
                break;
            }
        if (!widget)
            widget = make(spec);
        apply(widget, spec);
        m_widgets.push_back(widget);
    }

    // The same widgets, in the new order, before the stretch.
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    for (QWidget* widget : m_widgets) {
        m_layout->addWidget(widget);
        widget->show(); // at once, not when the layout gets round to it
    }
    m_layout->addStretch();

    // A focused button that goes hands its focus to the one now in its place, so it stays in the
    // row instead of wandering along the window's focus chain.
    const QWidget* focused = QApplication::focusWidget();
    const auto gone = std::find(kept.begin(), kept.end(), focused);
    // The null check matters: reused widgets left null slots in kept, and a null focus widget
    // would match one of them.
    if (focused && gone != kept.end() && !m_widgets.empty()) {
        // If the third of three buttons had focus and the new row has two, the index is min(2, 1)
        // = 1. The search then goes only to the right, past chips or disabled buttons that cannot
        // take focus.
        const size_t index = std::min(size_t(gone - kept.begin()), m_widgets.size() - 1);
        for (size_t i = index; i < m_widgets.size(); ++i)
            if (m_widgets[i]->focusPolicy() != Qt::NoFocus && m_widgets[i]->isEnabled()) {
                m_widgets[i]->setFocus(Qt::OtherFocusReason);
                break;
            }
    }
    for (QWidget* widget : kept)
        retireWidget(widget); // maybe the button whose click led here
}

QWidget* OnboardingButtonRow::make(const OnboardingButton& spec)
{
    switch (spec.kind) {
    case Kind::primary:
    case Kind::busy: {
        const bool busy = spec.kind == Kind::busy;
        auto* button = new BrandPrimaryButtonStyle(spec.title,
            { .height = 46, .fontSize = 16, .cornerRadius = 12, .busy = busy, .fullWidth = false }, this);
        if (busy)
            button->setSpinner(16, 8);
        // Captures the widget, not the action, since a reused button may carry another action by
        // the time it is clicked.
        connect(button, &QAbstractButton::clicked, this, [this, button] { press(button); });
        return button;
    }
    case Kind::ghost: {
        auto* button = new BrandGhostButtonStyle(spec.title, { .height = 46, .fontSize = 15 }, this);
        connect(button, &QAbstractButton::clicked, this, [this, button] { press(button); });
        return button;
    }
    case Kind::chip:
        break;
    }
    return new AllowedChip(spec.title, this);
}

void OnboardingButtonRow::apply(QWidget* widget, const OnboardingButton& spec)
{
    widget->setEnabled(spec.enabled);
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (spec.opacity >= 1) {
        // Setting a null effect also deletes the old one, so a fully opaque widget is painted
        // directly again.
        if (dim)
            widget->setGraphicsEffect(nullptr);
        return;
    }
    if (!dim) {
        dim = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(dim);
    }
    dim->setOpacity(spec.opacity);
}

void OnboardingButtonRow::press(QWidget* button)
{
    // A replaced button is no longer in m_widgets, so a late click from it finds nothing and emits
    // nothing.
    const auto shown = std::find(m_widgets.begin(), m_widgets.end(), button);
    if (shown == m_widgets.end())
        return;
    emit triggered(m_specs[size_t(shown - m_widgets.begin())].action);
}

QList<QWidget*> OnboardingButtonRow::widgets() const { return QList<QWidget*>(m_widgets.begin(), m_widgets.end()); }

QAbstractButton* OnboardingButtonRow::primary() const
{
    for (size_t i = 0; i < m_specs.size(); ++i)
        if (m_specs[i].kind == Kind::primary)
            return qobject_cast<QAbstractButton*>(m_widgets[i]);
    return nullptr;
}

}
