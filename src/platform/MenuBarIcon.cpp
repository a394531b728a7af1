/*
 * Draws the tray icon as a vector path in a colour chosen at paint time. When Qt asks the engine
 * to paint, it centres a square in the given area, picks the colour and fills the path scaled to
 * that square. The colour comes from the tray's own X property if that can be read, otherwise it
 * is black or white, depending on the lightness of the window background. Neither path nor colour
 * is cached here, so a repaint picks up a changed tray or theme.
 */
#include "platform/MenuBarIcon.h"

#include "platform/X11Connection.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <string>

namespace pixoranda {

namespace {

// The tray's foreground colour from its _NET_SYSTEM_TRAY_COLORS (four 16-bit RGB triples, the
// first being the normal foreground), when an XEmbed tray that sets them is running.
std::optional<QColor> trayForeground()
{
    xcb_connection_t* connection = X11Connection::connection();
    xcb_screen_t* screen = X11Connection::screen();
    if (!connection || !screen)
        return std::nullopt;
    int screenNumber = 0;
    char* host = nullptr;
    int display = 0;
    // Parsed for the screen number, which is part of the selection's name: screen 0 gives
    // _NET_SYSTEM_TRAY_S0. The host string is allocated by xcb and belongs to the caller.
    if (xcb_parse_display(nullptr, &host, &display, &screenNumber))
        std::free(host);
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber);
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, X11Connection::atom(selection)), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    const auto cookie = xcb_get_property(
        connection, 0, owner->owner, X11Connection::atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 0, 12);
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    // The length is in bytes: 12 covers three 32-bit items, the one triple that is read below.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 12)
        return std::nullopt;
    const auto* rgb = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return QColor::fromRgba64(quint16(rgb[0]), quint16(rgb[1]), quint16(rgb[2]));
}

class MenuBarIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(rect.width(), rect.height());
        // An area 30 wide and 22 high gives a side of 22 and a left margin of 4.
        const QRectF square(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side);
        drawMenuBarIcon(*painter, square, menuBarIconColor());
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap has undefined contents, so it is cleared before painting.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new MenuBarIconEngine; }
    QString key() const override { return QStringLiteral("PixorandaMenuBarIcon"); }
    QString iconName() override { return QStringLiteral("pixoranda"); }
};

}

QPainterPath menuBarIconPath(double width)
{
    QPainterPath path;
    // With the odd-even rule the two shapes inside the large rounded square become holes in it.
    path.setFillRule(Qt::OddEvenFill);
    path.addRoundedRect(QRectF(24, 24, 208, 208), 54, 54);
    path.addRoundedRect(QRectF(58, 56, 58, 58), 16, 16);
    // quadTo adds the equivalent cubic (control points two thirds of the way to the quad's).
    path.moveTo(119.3, 124.49);
    path.quadTo(116, 114, 126.42, 117.54);
    path.lineTo(211.58, 146.46);
    path.quadTo(222, 150, 211.93, 154.43);
    path.lineTo(182.07, 167.57);
    path.quadTo(172, 172, 167.57, 182.07);
    path.lineTo(154.43, 211.93);
    path.quadTo(150, 222, 146.7, 211.51);
    path.closeSubpath();
    // The path is laid out on a 256-unit grid: a width of 64 gives a scale of 0.25, so the outer
    // square runs from 6 to 58.
    const double scale = width / 256;
    return QTransform::fromScale(scale, scale).map(path);
}

void drawMenuBarIcon(QPainter& painter, const QRectF& rect, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.fillPath(menuBarIconPath(rect.width()), color);
    painter.restore();
}

QColor menuBarIconColor()
{
    if (const auto foreground = trayForeground())
        return *foreground;
    const bool darkTheme = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return darkTheme ? QColor(Qt::white) : QColor(Qt::black);
}

const QIcon& menuBarIcon()
{
    // The icon takes ownership of the engine.
    static const QIcon icon(new MenuBarIconEngine);
    return icon;
}

}
