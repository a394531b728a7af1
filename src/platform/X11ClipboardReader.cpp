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
#include <xcb/xcbext.h>
#include <xcb/xfixes.h>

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

// What a paste into another application takes first, in this order; the budget goes to them
// before the other forms of the same content.
constexpr std::string_view pasteFormats[] { "text/plain", "image/png", "text/html", "text/uri-list" };

// A property is read in pieces of this many 32-bit words (4 MB), so that the deadline is looked
// at between pieces.
constexpr std::uint32_t pieceWords = 1u << 20;

struct Property {
    xcb_atom_t type = XCB_NONE;
    QByteArray bytes;
};

// What asking for one format gave: its bytes, or why there are none (refused: no reason).
struct Fetched {
    std::optional<Property> value;
    std::optional<LeftOut> leftOut;
};

struct Wanted {
    QString format;
    xcb_atom_t target = XCB_ATOM_NONE;
    std::size_t position = 0; // in the owner's list
};

bool isSkipped(std::string_view name)
{
    return std::ranges::find(skippedTargets, name) != std::end(skippedTargets);
}

bool isText(std::string_view name)
{
    return std::ranges::find(textTargets, name) != std::end(textTargets);
}

std::size_t pasteRank(const QString& format)
{
    const QByteArray name = format.toLatin1();
    const auto found = std::ranges::find(pasteFormats, std::string_view(name.constData(), std::size_t(name.size())));
    return std::size_t(found - std::begin(pasteFormats));
}

// One read of the selection: a connection of its own and, for each format, an unmapped window that
// receives the data. A window per format: a transfer given up on (too large, too late) cannot
// write into the next one, since its window is gone.
class Session final {
public:
    Session(QDeadlineTimer deadline, qsizetype budget) : m_deadline(deadline), m_budget(budget)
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
        m_root = screens.data->root;
        m_window = createWindow();
        m_clipboard = intern("CLIPBOARD");
        m_property = intern("_PIXORANDA_CLIPBOARD");
        m_targets = intern("TARGETS");
        m_incr = intern("INCR");
        watchOwnerChanges();
    }
    ~Session() { xcb_disconnect(m_connection); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Copy read()
    {
        Copy copy;
        if (m_window == XCB_WINDOW_NONE)
            return copy;
        copy.owner = currentOwner();
        if (copy.owner == XCB_WINDOW_NONE)
            return copy;
        const Fetched targets = fetch(m_targets);
        // Some older clients type the list TARGETS rather than ATOM.
        if (!targets.value || (targets.value->type != XCB_ATOM_ATOM && targets.value->type != m_targets)) {
            // An owner that never told what it offers (stopped, hung) holds a clipboard we know
            // nothing of: the copy is not whole, so nothing empty is put back over it.
            if (targets.leftOut)
                copy.leftOut.push_back({ QStringLiteral("TARGETS"), *targets.leftOut });
            copy.changedHands = ownerChanged();
            return copy;
        }
        std::vector<xcb_atom_t> atoms(std::size_t(targets.value->bytes.size()) / sizeof(xcb_atom_t));
        std::memcpy(atoms.data(), targets.value->bytes.constData(), atoms.size() * sizeof(xcb_atom_t));

        std::vector<Wanted> order = wanted(atoms);
        std::ranges::stable_sort(order, {}, [](const Wanted& entry) { return pasteRank(entry.format); });
        std::vector<std::pair<std::size_t, std::pair<QString, QByteArray>>> kept;
        std::vector<std::pair<std::size_t, std::pair<QString, LeftOut>>> leftOut;
        qsizetype used = 0;
        for (const Wanted& entry : order) {
            Fetched fetched = m_deadline.hasExpired() ? Fetched { std::nullopt, LeftOut::late } : fetch(entry.target, m_budget - used);
            if (fetched.leftOut)
                leftOut.push_back({ entry.position, { entry.format, *fetched.leftOut } });
            if (!fetched.value)
                continue;
            Property& value = *fetched.value;
            if (entry.format == QLatin1String(plainText) && value.type == XCB_ATOM_STRING)
                value.bytes = QString::fromLatin1(value.bytes).toUtf8();
            used += value.bytes.size();
            kept.push_back({ entry.position, { entry.format, std::move(value.bytes) } });
        }
        std::ranges::sort(kept, {}, [](const auto& entry) { return entry.first; });
        std::ranges::sort(leftOut, {}, [](const auto& entry) { return entry.first; });
        for (auto& [position, format] : kept)
            copy.formats.push_back(std::move(format));
        for (auto& [position, format] : leftOut)
            copy.leftOut.push_back(std::move(format));
        copy.changedHands = ownerChanged();
        return copy;
    }

private:
    xcb_window_t createWindow()
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, 0, window, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
            XCB_CW_EVENT_MASK, &events);
        return window;
    }

    xcb_atom_t intern(std::string_view name)
    {
        const auto cookie = xcb_intern_atom(m_connection, 0, std::uint16_t(name.size()), name.data());
        const XcbReply<xcb_intern_atom_reply_t> reply = waitReply<xcb_intern_atom_reply_t>(cookie.sequence);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // From here on the server tells this connection of every new owner of the clipboard.
    void watchOwnerChanges()
    {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
        if (!extension || !extension->present)
            return;
        const auto cookie = xcb_xfixes_query_version(m_connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION);
        if (!waitReply<xcb_xfixes_query_version_reply_t>(cookie.sequence))
            return;
        xcb_xfixes_select_selection_input(m_connection, m_window, m_clipboard, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        m_ownerEvent = extension->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    }

    xcb_window_t currentOwner()
    {
        const auto cookie = xcb_get_selection_owner(m_connection, m_clipboard);
        const XcbReply<xcb_get_selection_owner_reply_t> reply = waitReply<xcb_get_selection_owner_reply_t>(cookie.sequence);
        return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    }

    // Whether the clipboard was taken since the read began. The owner query is a round trip: every
    // event the server sent before its answer has arrived with it.
    bool ownerChanged()
    {
        const auto cookie = xcb_get_selection_owner(m_connection, m_clipboard);
        xcb_flush(m_connection);
        const XcbReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(m_connection, cookie, nullptr));
        while (const XcbReply<xcb_generic_event_t> event { xcb_poll_for_event(m_connection) })
            noteOwnerChange(event.get());
        return m_ownerChanged;
    }

    void noteOwnerChange(const xcb_generic_event_t* event)
    {
        if (m_ownerEvent != 0 && (event->response_type & 0x7f) == m_ownerEvent)
            m_ownerChanged = true;
    }

    // The formats to ask for, each with the target that gives it, in the owner's order; the text
    // targets collapse into one "text/plain".
    std::vector<Wanted> wanted(const std::vector<xcb_atom_t>& atoms)
    {
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        for (xcb_atom_t atom : atoms)
            cookies.push_back(xcb_get_atom_name(m_connection, atom));
        std::vector<std::string> names;
        for (xcb_get_atom_name_cookie_t cookie : cookies) {
            const XcbReply<xcb_get_atom_name_reply_t> reply = waitReply<xcb_get_atom_name_reply_t>(cookie.sequence);
            names.push_back(reply ? std::string(xcb_get_atom_name_name(reply.get()), std::size_t(xcb_get_atom_name_name_length(reply.get())))
                                  : std::string());
        }

        std::vector<Wanted> wanted;
        bool textAdded = false;
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            const std::string& name = names[i];
            if (name.empty() || isSkipped(name))
                continue;
            if (!isText(name)) {
                const QString format = QString::fromUtf8(name);
                if (std::ranges::none_of(wanted, [&](const Wanted& entry) { return entry.format == format; }))
                    wanted.push_back({ format, atoms[i], i });
                continue;
            }
            if (textAdded)
                continue;
            textAdded = true;
            for (std::string_view preferred : textTargets)
                if (auto found = std::ranges::find(names, preferred); found != names.end()) {
                    wanted.push_back({ QString::fromLatin1(plainText), atoms[std::size_t(found - names.begin())], i });
                    break;
                }
        }
        return wanted;
    }

    // Asks the owner for one target and takes what it sends, in one piece or incrementally, when it
    // fits in `budget` bytes; nothing when it refuses or the connection breaks.
    Fetched fetch(xcb_atom_t target, qsizetype budget = defaultBudget)
    {
        const xcb_window_t window = target == m_targets ? m_window : createWindow();
        Fetched fetched = fetchInto(window, target, budget);
        if (window != m_window)
            xcb_destroy_window(m_connection, window);
        return fetched;
    }

    Fetched fetchInto(xcb_window_t window, xcb_atom_t target, qsizetype budget)
    {
        xcb_convert_selection(m_connection, window, m_clipboard, target, m_property, XCB_CURRENT_TIME);
        const XcbReply<xcb_generic_event_t> event = waitFor([&](const xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            return notify->requestor == window && notify->selection == m_clipboard && notify->target == target;
        });
        if (!event)
            return { std::nullopt, late() };
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property == XCB_NONE)
            return {};
        const XcbReply<xcb_get_property_reply_t> head = getProperty(window, false, 0, 1);
        if (!head)
            return { std::nullopt, late() };
        if (head->type == XCB_NONE)
            return {};
        if (head->type != m_incr)
            return takeProperty(window, budget);

        // The owner's lower bound of the size: beyond the budget, the transfer is not begun.
        std::uint32_t atLeast = 0;
        if (xcb_get_property_value_length(head.get()) >= 4)
            std::memcpy(&atLeast, xcb_get_property_value(head.get()), sizeof atLeast);
        if (qsizetype(atLeast) > budget)
            return { std::nullopt, LeftOut::tooLarge };
        // Taking the INCR property away asks for the first piece; each further new value of the
        // property is the next piece, until an empty one ends the transfer. Room is made at once,
        // for what the owner announced or else for the whole budget (memory that is only touched
        // as the pieces fill it), so that the pieces are not copied to ever larger blocks.
        xcb_delete_property(m_connection, window, m_property);
        Property whole;
        whole.bytes.reserve(atLeast > 0 ? qsizetype(atLeast) : budget);
        for (;;) {
            if (!waitFor([&](const xcb_generic_event_t* event) {
                    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                        return false;
                    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                    return notify->window == window && notify->atom == m_property && notify->state == XCB_PROPERTY_NEW_VALUE;
                }))
                return { std::nullopt, late() };
            Fetched piece = takeProperty(window, budget - whole.bytes.size());
            // A notice of a value already taken: the next one brings the piece.
            if (!piece.value && !piece.leftOut && !xcb_connection_has_error(m_connection))
                continue;
            if (!piece.value)
                return piece;
            if (piece.value->bytes.isEmpty())
                return { std::move(whole), std::nullopt };
            whole.type = piece.value->type;
            whole.bytes += piece.value->bytes;
        }
    }

    // Without a reply or an event in time: late, or nothing at all once the connection is broken.
    std::optional<LeftOut> late() const
    {
        if (xcb_connection_has_error(m_connection))
            return std::nullopt;
        return LeftOut::late;
    }

    XcbReply<xcb_get_property_reply_t> getProperty(xcb_window_t window, bool remove, std::uint32_t offset, std::uint32_t words)
    {
        const auto cookie = xcb_get_property(m_connection, remove, window, m_property, XCB_GET_PROPERTY_TYPE_ANY, offset, words);
        return waitReply<xcb_get_property_reply_t>(cookie.sequence);
    }

    // Reads our property whole and deletes it (the server deletes it with the read of its last
    // piece), when it fits in `budget`; one too large is deleted unread.
    Fetched takeProperty(xcb_window_t window, qsizetype budget)
    {
        const XcbReply<xcb_get_property_reply_t> size = getProperty(window, false, 0, 0);
        if (!size)
            return { std::nullopt, late() };
        if (size->type == XCB_NONE)
            return {};
        if (qsizetype(size->bytes_after) > budget) {
            xcb_delete_property(m_connection, window, m_property);
            return { std::nullopt, LeftOut::tooLarge };
        }
        Property property;
        property.bytes.reserve(qsizetype(size->bytes_after));
        for (std::uint32_t offset = 0;;) {
            const XcbReply<xcb_get_property_reply_t> reply = getProperty(window, true, offset, pieceWords);
            if (!reply)
                return { std::nullopt, late() };
            if (reply->type == XCB_NONE)
                return {};
            const int length = xcb_get_property_value_length(reply.get());
            property.type = reply->type;
            // The owner may have written more since the size was read.
            if (property.bytes.size() + length > budget)
                return { std::nullopt, LeftOut::tooLarge };
            property.bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
            if (reply->bytes_after == 0)
                return { std::move(property), std::nullopt };
            offset += std::uint32_t(length) / 4;
        }
    }

    // Waits for more from the server until the deadline; false once it has passed.
    bool waitForInput()
    {
        if (xcb_connection_has_error(m_connection))
            return false;
        const qint64 left = m_deadline.remainingTime();
        if (left == 0)
            return false;
        pollfd socket { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
        ::poll(&socket, 1, left < 0 ? -1 : int(std::min<qint64>(left, INT_MAX)));
        return true;
    }

    // The reply to a request, or none when the deadline passes first.
    template <typename Reply>
    XcbReply<Reply> waitReply(unsigned int sequence)
    {
        xcb_flush(m_connection);
        for (;;) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (xcb_poll_for_reply(m_connection, sequence, &reply, &error)) {
                std::free(error);
                return XcbReply<Reply>(static_cast<Reply*>(reply));
            }
            if (!waitForInput())
                return nullptr;
        }
    }

    // The first event that `matches`; the others are of no use to this session and are dropped,
    // once it has noted a change of owner among them.
    XcbReply<xcb_generic_event_t> waitFor(const std::function<bool(const xcb_generic_event_t*)>& matches)
    {
        xcb_flush(m_connection);
        for (;;) {
            while (XcbReply<xcb_generic_event_t> event { xcb_poll_for_event(m_connection) }) {
                noteOwnerChange(event.get());
                if (matches(event.get()))
                    return event;
            }
            if (!waitForInput())
                return nullptr;
        }
    }

    QDeadlineTimer m_deadline;
    qsizetype m_budget;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    std::uint8_t m_ownerEvent = 0;
    bool m_ownerChanged = false;
};

}

Owner owner()
{
    xcb_connection_t* connection = X11Connection::connection();
    const xcb_window_t window = ownerWindow();
    if (!connection || window == XCB_WINDOW_NONE)
        return Owner::none;
    // Every resource a connection creates carries that connection's id base.
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return (window & ~setup->resource_id_mask) == setup->resource_id_base ? Owner::thisProcess : Owner::otherClient;
}

std::uint32_t ownerWindow()
{
    xcb_connection_t* connection = X11Connection::connection();
    if (!connection)
        return XCB_WINDOW_NONE;
    const auto cookie = xcb_get_selection_owner(connection, X11Connection::atom("CLIPBOARD"));
    const XcbReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(connection, cookie, nullptr));
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

Copy read(QDeadlineTimer deadline, qsizetype budget)
{
    return Session(deadline, budget).read();
}

}
