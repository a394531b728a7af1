#include "platform/X11ClipboardReader.h"

#include "platform/X11Connection.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <poll.h>
#include <string_view>
#include <xcb/xcb.h>

namespace pixoranda::X11ClipboardReader {

namespace {

// Never asked for: the selection protocol's own targets, the ones whose conversion makes the owner
// do something, X resources that mean nothing once the owner is gone, and Qt's in-process image.
constexpr std::string_view skippedTargets[] { "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE",
    "INSERT_SELECTION", "INSERT_PROPERTY", "PIXMAP", "BITMAP", "DRAWABLE", "COLORMAP", "WINDOW",
    "application/x-qt-image" };

// Qt offers and asks for text under these X names and keeps it as "text/plain"; the first one the
// owner offers is the one asked for.
constexpr std::string_view textTargets[] { "UTF8_STRING", "text/plain", "STRING", "TEXT" };
constexpr std::string_view plainText = "text/plain";

// A property is read in pieces of this many 32-bit words (16 MB).
constexpr std::uint32_t pieceWords = 4u << 20;

struct Property {
    xcb_atom_t type = XCB_NONE;
    QByteArray bytes;
};

bool isSkipped(std::string_view name)
{
    return std::ranges::find(skippedTargets, name) != std::end(skippedTargets);
}

bool isText(std::string_view name)
{
    return std::ranges::find(textTargets, name) != std::end(textTargets);
}

// One read of the selection: a connection and an unmapped window of its own that receives the data.
class Session final {
public:
    explicit Session(QDeadlineTimer deadline) : m_deadline(deadline)
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int index = 0; screens.rem > 1 && index < screenNumber; ++index)
            xcb_screen_next(&screens);
        if (screens.rem == 0)
            return;
        m_window = xcb_generate_id(m_connection);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, 0, m_window, screens.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        m_clipboard = intern("CLIPBOARD");
        m_property = intern("_PIXORANDA_CLIPBOARD");
        m_targets = intern("TARGETS");
        m_incr = intern("INCR");
    }
    ~Session() { xcb_disconnect(m_connection); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Formats read()
    {
        if (m_window == XCB_WINDOW_NONE || !hasOwner())
            return {};
        const std::optional<Property> targets = fetch(m_targets);
        // Some older clients type the list TARGETS rather than ATOM.
        if (!targets || (targets->type != XCB_ATOM_ATOM && targets->type != m_targets))
            return {};
        std::vector<xcb_atom_t> atoms(targets->bytes.size() / sizeof(xcb_atom_t));
        std::memcpy(atoms.data(), targets->bytes.constData(), atoms.size() * sizeof(xcb_atom_t));

        Formats formats;
        for (const auto& [name, target] : wanted(atoms)) {
            if (m_deadline.hasExpired())
                break;
            std::optional<Property> value = fetch(target);
            if (!value)
                continue;
            if (name == QLatin1String(plainText) && value->type == XCB_ATOM_STRING)
                value->bytes = QString::fromLatin1(value->bytes).toUtf8();
            formats.emplace_back(name, std::move(value->bytes));
        }
        return formats;
    }

private:
    xcb_atom_t intern(std::string_view name)
    {
        const auto cookie = xcb_intern_atom(m_connection, 0, std::uint16_t(name.size()), name.data());
        const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    bool hasOwner()
    {
        const auto cookie = xcb_get_selection_owner(m_connection, m_clipboard);
        const XcbReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(m_connection, cookie, nullptr));
        return reply && reply->owner != XCB_WINDOW_NONE;
    }

    // The formats to ask for, each with the target that gives it, in the owner's order; the text
    // targets collapse into one "text/plain".
    std::vector<std::pair<QString, xcb_atom_t>> wanted(const std::vector<xcb_atom_t>& atoms)
    {
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        for (xcb_atom_t atom : atoms)
            cookies.push_back(xcb_get_atom_name(m_connection, atom));
        std::vector<std::string> names;
        for (xcb_get_atom_name_cookie_t cookie : cookies) {
            const XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(m_connection, cookie, nullptr));
            names.push_back(reply ? std::string(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()))
                                  : std::string());
        }

        std::vector<std::pair<QString, xcb_atom_t>> wanted;
        bool textAdded = false;
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            const std::string& name = names[i];
            if (name.empty() || isSkipped(name))
                continue;
            if (!isText(name)) {
                const QString format = QString::fromUtf8(name);
                if (std::ranges::none_of(wanted, [&](const auto& entry) { return entry.first == format; }))
                    wanted.emplace_back(format, atoms[i]);
                continue;
            }
            if (textAdded)
                continue;
            textAdded = true;
            for (std::string_view preferred : textTargets)
                if (auto found = std::ranges::find(names, preferred); found != names.end()) {
                    wanted.emplace_back(QString::fromLatin1(plainText), atoms[std::size_t(found - names.begin())]);
                    break;
                }
        }
        return wanted;
    }

    // Asks the owner for one target and takes what it sends, in one piece or incrementally; none
    // when it refuses, the connection breaks or the deadline passes first.
    std::optional<Property> fetch(xcb_atom_t target)
    {
        xcb_convert_selection(m_connection, m_window, m_clipboard, target, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        const XcbReply<xcb_generic_event_t> event = waitFor([&](const xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            return notify->requestor == m_window && notify->selection == m_clipboard && notify->target == target;
        });
        if (!event || reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property == XCB_NONE)
            return std::nullopt;
        std::optional<Property> value = takeProperty();
        if (!value || value->type != m_incr)
            return value;

        // Taking the INCR property away asked for the first piece; each further new value of the
        // property is the next piece, until an empty one ends the transfer.
        Property whole;
        for (;;) {
            if (!waitFor([&](const xcb_generic_event_t* event) {
                    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                        return false;
                    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                    return notify->window == m_window && notify->atom == m_property && notify->state == XCB_PROPERTY_NEW_VALUE;
                }))
                return std::nullopt;
            std::optional<Property> piece = takeProperty();
            if (!piece)
                return std::nullopt;
            if (piece->bytes.isEmpty())
                return whole;
            whole.type = piece->type;
            whole.bytes += piece->bytes;
        }
    }

    // Reads our property whole and deletes it (the server deletes it with the read of its last piece).
    std::optional<Property> takeProperty()
    {
        Property property;
        for (std::uint32_t offset = 0;;) {
            const auto cookie = xcb_get_property(m_connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, offset, pieceWords);
            const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, nullptr));
            if (!reply || reply->type == XCB_NONE)
                return std::nullopt;
            const int length = xcb_get_property_value_length(reply.get());
            property.type = reply->type;
            property.bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
            if (reply->bytes_after == 0)
                return property;
            offset += std::uint32_t(length) / 4;
        }
    }

    // The first event that `matches`; the others are of no use to this session and are dropped.
    XcbReply<xcb_generic_event_t> waitFor(const std::function<bool(const xcb_generic_event_t*)>& matches)
    {
        for (;;) {
            while (XcbReply<xcb_generic_event_t> event { xcb_poll_for_event(m_connection) })
                if (matches(event.get()))
                    return event;
            if (xcb_connection_has_error(m_connection))
                return nullptr;
            const qint64 left = m_deadline.remainingTime();
            if (left == 0)
                return nullptr;
            pollfd socket { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
            ::poll(&socket, 1, left < 0 ? -1 : int(std::min<qint64>(left, INT_MAX)));
        }
    }

    QDeadlineTimer m_deadline;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
};

}

Owner owner()
{
    xcb_connection_t* connection = X11Connection::connection();
    if (!connection)
        return Owner::none;
    const auto cookie = xcb_get_selection_owner(connection, X11Connection::atom("CLIPBOARD"));
    const XcbReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(connection, cookie, nullptr));
    if (!reply || reply->owner == XCB_WINDOW_NONE)
        return Owner::none;
    // Every resource a connection creates carries that connection's id base.
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return (reply->owner & ~setup->resource_id_mask) == setup->resource_id_base ? Owner::thisProcess : Owner::otherClient;
}

Formats read(QDeadlineTimer deadline)
{
    return Session(deadline).read();
}

}
