/*
 * Paints two onboarding pictures: a pair of cards joined by a link, and a menu bar with its menu
 * open. Each scene copies its still part from a static CachedLayer, then draws on top what depends
 * on the phase or the state. Those layers are shared by all widgets showing the scene and have no
 * lock, so painting has to stay on one thread. connectMovingParts and laterMovingParts report
 * where the moving pieces lie and how opaque they are at a phase; they use the same helpers as the
 * painting, linkDot and ringOpacity, so the report and the picture agree.
 */
#include "onboarding/IllustrationPieces.h"
#include "onboarding/OnboardingScenes.h"
#include "platform/MenuBarIcon.h"
#include "platform/SymbolIcons.h"
#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"
#include "settings/PixorandaLogo.h"

#include <QLocale>
#include <QRegularExpression>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace pixoranda {

namespace {

// Connect scene ----------------------------------------------------------------------------------

constexpr QRectF productCard(0, 0, 104, 104);
// The cards leave a gap from x = 104 to 220. The link runs from 114 to 210, 10 points clear of
// each card, at half the cards' height; moving a card means moving linkLeft and linkY too.
constexpr QRectF clientCard(220, 0, 104, 104);
constexpr double linkLeft = 114; // the 96-point link between the cards
constexpr double linkY = 52;

// Runs only when the cached layer is rebuilt, so nothing that depends on ConnectSceneState may be
// drawn here: it would stay frozen in the image. The client's icon is therefore left to
// paintConnectScene.
void paintConnectStill(QPainter& painter)
{
    const QFont caption = brandFont(12.5, QFont::DemiBold);
    ObCard { 26 }.paint(painter, productCard);
    paintPixorandaLogo(painter, QRectF(productCard.center() - QPointF(31, 31), QSizeF(62, 62)));
    drawText(painter, QRectF(productCard.left() - 20, 114, productCard.width() + 40, 16), QStringLiteral("Pixoranda"), caption,
        brandSecondary());
    ObCard { 26 }.paint(painter, clientCard);
    drawText(painter, QRectF(clientCard.left() - 20, 114, clientCard.width() + 40, 16), QStringLiteral("Claude Desktop"),
        caption, brandSecondary());

    // With the 2-point pen the pattern gives dashes of 6 points and gaps of 5. Flat caps keep
    // those lengths; QPen's default square caps would lengthen each dash by the pen's width.
    QPen dashes(QColor(217, 210, 188), 2, Qt::CustomDashLine, Qt::FlatCap);
    dashes.setDashPattern({ 6.0 / 2, 5.0 / 2 }); // in pen widths
    painter.setPen(dashes);
    painter.drawLine(QPointF(linkLeft, linkY), QPointF(linkLeft + 96, linkY));
}

// Later scene ------------------------------------------------------------------------------------

struct MenuRow {
    // Both texts are UTF-8, as the "…" in some titles needs, and are read with QString::fromUtf8.
    // Plain pointers let the table be constexpr.
    const char* title;
    const char* shortcut;
    enum Kind { ordinary, separator, highlighted } kind = ordinary;
};

// Drawn from top to bottom in this order. paintMenu draws the pointer on a highlighted row, so a
// second one would bring a second pointer.
constexpr MenuRow menuRows[] = {
    { "Capture Full Screen", "Ctrl+Alt+Super+3" },
    { "Capture Area", "Ctrl+Alt+Super+4" },
    { "Open Image…", "" },
    { "", "", MenuRow::separator },
    { "Settings…", "Ctrl+,", MenuRow::highlighted },
    { "", "", MenuRow::separator },
    { "Quit Pixoranda", "Ctrl+Q" },
};

constexpr QPointF menuOrigin(78, 34);
constexpr double menuMinimumWidth = 210;

// Shared by the two passes of paintMenu, which first sums the heights for the menu's frame and
// then steps down by them. A separator takes 9 points: its 1-point line with 4 above and 4 below.
double rowHeight(const MenuRow& row)
{
    // There is no default case, so that compilers can warn when a new kind is not handled; the
    // return after the switch only serves a value outside the enum.
    switch (row.kind) {
    case MenuRow::separator:
        return 1 + 2 * 4;
    case MenuRow::highlighted:
        return 24;
    case MenuRow::ordinary:
        return 22;
    }
    return 0;
}

// 210 points, or wider when a title and its shortcut need more (this desktop spells shortcuts out).
double menuWidth()
{
    // These fonts have to match those in paintMenu, or the measured width no longer fits the drawn
    // text. The highlighted title is measured in semibold because it is drawn so.
    const QFont regular = brandFont(11.5, QFont::Normal);
    const QFont semibold = brandFont(11.5, QFont::DemiBold);
    double widest = 0;
    for (const MenuRow& row : menuRows) {
        if (row.kind == MenuRow::separator)
            continue;
        const QFont& titleFont = row.kind == MenuRow::highlighted ? semibold : regular;
        // The 16 points are the smallest gap between a title and its shortcut. They are also
        // counted for a row without a shortcut, which only makes the estimate a little wider.
        widest = std::max(widest, textWidth(QString::fromUtf8(row.title), titleFont) + 16 + textWidth(QString::fromUtf8(row.shortcut), regular));
    }
    // Adds the text's inset of 9 on each side of a row and the row's inset of 5 on each side of
    // the menu, 28 in all. A widest row of 182 still gives 210; one of 200.4 gives 229.
    return std::max(menuMinimumWidth, std::ceil(widest + 2 * 9 + 2 * 5));
}

void paintMenu(QPainter& painter)
{
    const double width = menuWidth();
    // The height is needed before the rows are drawn, since the background goes under them. The
    // present rows add up to 130, which with 5 points of padding at the top and bottom makes 140.
    double height = 2 * 5;
    for (const MenuRow& row : menuRows)
        height += rowHeight(row);
    const QRectF menu(menuOrigin, QSizeF(width, height));
    const QPainterPath shape = continuousRoundedRect(menu, 11);
    paintShadow(painter, shape, { withOpacity(brandInk(), 0.12), 20, { 0, 18 } });
    painter.fillPath(shape, QColor(255, 255, 255, 245));

    const QFont regular = brandFont(11.5, QFont::Normal);
    const QFont semibold = brandFont(11.5, QFont::DemiBold);
    double y = menu.top() + 5;
    for (const MenuRow& row : menuRows) {
        const double h = rowHeight(row);
        if (row.kind == MenuRow::separator) {
            // Starts 4 points down, which centres the line in the 9 points that rowHeight gives a
            // separator.
            painter.fillRect(QRectF(menu.left() + 10, y + 4, width - 20, 1), QColor(0, 0, 0, 26));
        } else {
            const QRectF band(menu.left() + 5, y, width - 10, h);
            const bool highlighted = row.kind == MenuRow::highlighted;
            if (highlighted)
                painter.fillPath(continuousRoundedRect(band, 6), brandBlue());
            // Title and shortcut share this one rectangle, aligned to opposite ends. They stay
            // apart only because menuWidth has reserved room for both.
            const QRectF text = band.adjusted(9, 0, -9, 0);
            drawText(painter, text, QString::fromUtf8(row.title), highlighted ? semibold : regular,
                highlighted ? QColor(Qt::white) : brandInk(), Qt::AlignLeft | Qt::AlignVCenter);
            drawText(painter, text, QString::fromUtf8(row.shortcut), regular, highlighted ? QColor(Qt::white) : QColor(154, 154, 160),
                Qt::AlignRight | Qt::AlignVCenter);
            if (highlighted)
                Pointer { 20 }.paint(painter, { band.right() - 20 - 18, band.top() + 9 });
        }
        y += h;
    }
}

// Lays the items out from right to left: `right` holds the right edge of the next free place and
// moves left by each item's width plus the gap. A longer clock text therefore pushes everything
// else to the left.
void paintMenuBar(QPainter& painter, const QString& clock)
{
    const QRectF bar(0, 0, 300, 28);
    const QPainterPath shape = continuousRoundedRect(bar, 9);
    paintShadow(painter, shape, { withOpacity(brandInk(), 0.08), 8, { 0, 6 } });
    painter.fillPath(shape, QColor(255, 255, 255, 191));
    strokeInside(painter, bar, 9, QColor(0, 0, 0, 26), 0.5);

    // From the right end: the clock, three placeholder items, then our item, 4 points apart.
    const QFont font = brandFont(11.5, QFont::DemiBold);
    const double clockWidth = textWidth(clock, font);
    double right = bar.right() - 10;
    drawText(painter, QRectF(right - clockWidth, 0, clockWidth, 28), clock, font, brandInk(), Qt::AlignLeft | Qt::AlignVCenter);
    right -= clockWidth + 6 + 4;
    for (int i = 0; i < 3; ++i) {
        const QRectF slot(right - 30, 0, 30, 28);
        painter.fillPath(continuousRoundedRect(QRectF(slot.center() - QPointF(5.5, 5.5), QSizeF(11, 11)), 3), QColor(154, 154, 160));
        right -= 30 + 4;
    }
    const QRectF item(right - 30, 3, 30, 22);
    painter.fillPath(continuousRoundedRect(item, 6), QColor(0, 0, 0, 26));
    drawMenuBarIcon(painter, QRectF(item.center() - QPointF(9, 9), QSizeF(18, 18)), brandInk());
}

}

namespace {

// Where the dot `i` of three travels along the link at `dotPhase`: its disc and opacity.
Loop::MovingPart linkDot(double dotPhase, int i)
{
    // Keeps the fraction of the shifted phase, so the dots follow each other a third of the link
    // apart and start again at its left end. At phase 0.5, dot 2 has u = 0.5 + 0.667 − 1 = 0.167,
    // so its centre is at x = 130. The opacity is 0 at both ends, which hides the jump back.
    const double u = dotPhase + i / 3.0 - std::floor(dotPhase + i / 3.0);
    return { QRectF(linkLeft + 96 * u - 4, linkY - 4, 8, 8), easedStep(u, 0, 0.15) * (1 - easedStep(u, 0.85, 0.15)) };
}

constexpr QRectF trayRing(75, -6, 40, 40);

// The ring is faintest (0.35) halfway through its cycle.
double ringOpacity(double ringPhase) { return 1 - 0.65 * std::sin(std::numbers::pi * ringPhase); }

}

// The condition must stay the same as the one around the dots in paintConnectScene. The check
// badge is not reported here: its own animation asks for a repaint through ConnectIllustration.
std::vector<Loop::MovingPart> connectMovingParts(double dotPhase, const ConnectSceneState& state)
{
    std::vector<Loop::MovingPart> parts;
    if (state.linking && !state.connected)
        for (int i = 0; i < 3; ++i) {
            const Loop::MovingPart dot = linkDot(dotPhase, i);
            parts.push_back(Loop::MovingPart::drawn(dot.area, dot.opacity));
        }
    return parts;
}

std::vector<Loop::MovingPart> laterMovingParts(double ringPhase) { return { Loop::MovingPart::drawn(trayRing, ringOpacity(ringPhase)) }; }

void paintConnectScene(QPainter& painter, double dotPhase, const ConnectSceneState& state)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    static CachedLayer still;
    // The area reaches past the cards to hold their shadows and the captions below; what lies
    // outside it is cut off by the image's edge.
    still.paint(painter, QRectF(-30, -30, 390, 200), paintConnectStill);

    // Drawn live over the cached card because the icon can change with the state. A missing or
    // null image falls back to the symbol.
    if (state.clientIcon && !state.clientIcon->isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(clientCard.center() - QPointF(35, 35), QSizeF(70, 70)), *state.clientIcon);
    } else {
        SymbolIcons::paint(painter, QRectF(clientCard.center() - QPointF(20, 20), QSizeF(40, 40)), QStringLiteral("sparkle"),
            QColor(217, 119, 87));
    }

    if (state.linking && !state.connected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(brandYellow());
        for (int i = 0; i < 3; ++i) {
            const Loop::MovingPart dot = linkDot(dotPhase, i);
            painter.setOpacity(dot.opacity);
            painter.drawEllipse(dot.area);
        }
        painter.setOpacity(1);
    }
    if (state.badge > 0) {
        // The spring's value sets both size and opacity. Above 1 it enlarges the badge, while the
        // opacity is held at 1: a value of 1.1 shows it opaque and a tenth larger. The lower bound
        // keeps the scale from getting so near zero that the transform can't be inverted.
        const double scale = std::max(state.badge, 0.00001);
        const QPointF centre(linkLeft + 48, linkY);
        painter.save();
        painter.setOpacity(std::clamp(state.badge, 0.0, 1.0));
        painter.translate(centre);
        painter.scale(scale, scale);
        const QRectF badge(-13, -13, 26, 26);
        painter.setPen(QPen(brandPaper(), 4));
        painter.setBrush(brandGreen());
        painter.drawEllipse(badge);
        SymbolIcons::paint(painter, badge.adjusted(7, 7, -7, -7), QStringLiteral("checkmark"), Qt::white);
        painter.restore();
    }
    painter.restore();
}

void paintLaterScene(QPainter& painter, double ringPhase, const QString& clock)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    static CachedLayer still;
    static QString stillClock;
    // CachedLayer compares only scale and area, so it can't notice a new clock text; without this
    // clear the old time would stay in the picture.
    if (stillClock != clock) {
        still.clear();
        stillClock = clock;
    }
    still.paint(painter, QRectF(-30, -30, 400, 290), [&clock](QPainter& layer) {
        paintMenuBar(layer, clock);
        paintMenu(layer);
    });
    // The ring pulses around our item over its 1.2-s cycle.
    painter.setOpacity(ringOpacity(ringPhase));
    strokeInside(painter, trayRing, 20, withOpacity(brandBlue(), 0.55), 2);
    painter.restore();
}

QString laterClockText(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    // Hours and minutes only: some locales' short format carries the seconds too.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    // Removes the seconds together with the separator before them: "HH:mm:ss" becomes "HH:mm" and
    // "h:mm:ss AP" becomes "h:mm AP". A format without seconds is left as it is.
    time.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
    return locale.toString(when, QStringLiteral("ddd")) + QLatin1Char(' ') + locale.toString(when.time(), time.trimmed());
}

}
