/*
 * Paints the surfaces that a pane's rows sit on: the card, the symbol tile and the dividing line.
 * Each fills its shape from its current rect, so nothing has to be told about a resize. The card's
 * shadow is left to a separate caster, built from the same outline as the fill.
 */
#include "settings/SettingsCard.h"

#include "platform/SymbolIcons.h"
#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"
#include "settings/ShadowCaster.h"

#include <QPainter>

namespace pixoranda {

SettingsCard::SettingsCard(QWidget* parent)
    : QWidget(parent)
{
    // A function, not a finished path, so the outline can be worked out again for a new size.
    auto* caster = new ShadowCaster(this, [this] { return continuousRoundedRect(QRectF(rect()), radius); });
    caster->setShadow({ withOpacity(brandInk(), 0.06), 9, { 0, 6 } });
}

void SettingsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), radius), Qt::white);
    strokeInside(painter, QRectF(rect()), radius, withOpacity(brandInk(), 0.1), 0.5);
}

SettingsIconTile::SettingsIconTile(const QString& symbol, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
{
    setFixedSize(40, 40);
}

void SettingsIconTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), 10), QColor(255, 244, 214));
    constexpr double side = 19; // a 17-point medium symbol
    // Centred: (40 - 19) / 2 leaves 10.5 on every side.
    SymbolIcons::paint(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), m_symbol, brandInk());
}

SettingsDivider::SettingsDivider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
}

void SettingsDivider::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), withOpacity(brandInk(), 0.12 * 0.6)); }

}
