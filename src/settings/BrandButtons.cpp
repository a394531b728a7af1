/*
 * Describes the looks of three kinds of button for PaintedButton to use. Each class keeps its
 * Fields and answers look() from them together with the current state: busy, pressed or hovered.
 * Whatever a look does not name keeps the default of PaintedButton::Look.
 */
#include "settings/BrandButtons.h"

#include "settings/BrandColors.h"

namespace pixoranda {

namespace {

constexpr double pressedShift = -0.06;

}

BrandPrimaryButtonStyle::BrandPrimaryButtonStyle(const QString& text, const Fields& fields, QWidget* parent)
    : PaintedButton(text, parent)
    , m_fields(fields)
{
    // Has to wait until m_fields is set, because look() reads it.
    refreshLook();
}

void BrandPrimaryButtonStyle::setBusy(bool busy)
{
    // Setting the same value again costs no refresh.
    if (m_fields.busy == busy)
        return;
    m_fields.busy = busy;
    refreshLook();
}

PaintedButton::Look BrandPrimaryButtonStyle::look() const
{
    // Busy swaps the fill and makes the shadow transparent, but it does not disable the button;
    // that is left to the caller.
    const QColor fill = m_fields.busy ? brandSecondary() : brandInk();
    return {
        .font = brandFont(m_fields.fontSize, QFont::DemiBold),
        .textColor = Qt::white,
        .padding = 22,
        .height = m_fields.height,
        .fullWidth = m_fields.fullWidth,
        .cornerRadius = m_fields.cornerRadius,
        .fill = isDown() ? brightnessShifted(fill, pressedShift) : fill,
        .shadow = { m_fields.busy ? QColor(Qt::transparent) : withOpacity(brandInk(), 0.22), 10, { 0, 6 } },
    };
}

BrandSecondaryButtonStyle::BrandSecondaryButtonStyle(const QString& text, const Fields& fields, QWidget* parent)
    : PaintedButton(text, parent)
    , m_fields(fields)
{
    refreshLook();
}

PaintedButton::Look BrandSecondaryButtonStyle::look() const
{
    // Only the height and the full-width choice come from the fields here; font size, padding and
    // corner radius are fixed.
    return {
        .font = brandFont(13.5, QFont::Medium),
        .textColor = brandInk(),
        .padding = 16,
        .height = m_fields.height,
        .fullWidth = m_fields.fullWidth,
        .cornerRadius = 8,
        .fill = isDown() ? QColor(240, 240, 242) : QColor(Qt::white),
        .borderColor = withOpacity(brandInk(), 0.2),
        .borderWidth = 0.5,
        .shadow = { withOpacity(brandInk(), 0.06), 1, { 0, 1 } },
    };
}

BrandGhostButtonStyle::BrandGhostButtonStyle(const QString& text, const Fields& fields, QWidget* parent)
    : PaintedButton(text, parent)
    , m_fields(fields)
{
    refreshLook();
}

PaintedButton::Look BrandGhostButtonStyle::look() const
{
    // At rest the fill has opacity 0, so only the text shows. A press without hovering, as from
    // the keyboard, brings up the fill but leaves the text in the secondary colour.
    return {
        .font = brandFont(m_fields.fontSize, QFont::Medium),
        .textColor = m_hovering ? brandInk() : brandSecondary(),
        .padding = 14,
        .height = m_fields.height,
        .cornerRadius = 10,
        .fill = withOpacity(brandInk(), m_hovering || isDown() ? 0.06 : 0),
    };
}

void BrandGhostButtonStyle::enterEvent(QEnterEvent* event)
{
    // look() chooses the text colour and fill from this flag, so a repaint is requested whenever
    // the pointer enters or leaves.
    m_hovering = true;
    update();
    PaintedButton::enterEvent(event);
}

void BrandGhostButtonStyle::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    PaintedButton::leaveEvent(event);
}

void BrandGhostButtonStyle::hideEvent(QHideEvent* event)
{
    // A hidden button gets no leave event; it shows again unhovered.
    m_hovering = false;
    PaintedButton::hideEvent(event);
}

}
