#pragma once
// What the test clients that own the clipboard share: a connection of their own, an unmapped
// window to own it with, and atoms.
#include <QByteArray>
#include <cstdlib>
#include <xcb/xcb.h>

namespace pixoranda::test {

inline xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

struct ClipboardOwnerConnection {
    xcb_connection_t* connection = nullptr; // null when the display could not be reached
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t clipboard = XCB_ATOM_NONE;

    ClipboardOwnerConnection()
    {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        window = xcb_generate_id(connection);
        xcb_create_window(connection, 0, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        clipboard = internAtom(connection, "CLIPBOARD");
    }
    ~ClipboardOwnerConnection()
    {
        if (connection)
            xcb_disconnect(connection);
    }
    ClipboardOwnerConnection(const ClipboardOwnerConnection&) = delete;
    ClipboardOwnerConnection& operator=(const ClipboardOwnerConnection&) = delete;

    // Takes the clipboard; whether the server now names this window its owner.
    bool takeClipboard()
    {
        xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* owner
            = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
        const bool owns = owner && owner->owner == window;
        std::free(owner);
        return owns;
    }

    // Tells a requestor what became of its request: the property written, or none.
    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
    {
        xcb_selection_notify_event_t event {};
        event.response_type = XCB_SELECTION_NOTIFY;
        event.time = request.time;
        event.requestor = request.requestor;
        event.selection = request.selection;
        event.target = request.target;
        event.property = property;
        xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    }
};

}
