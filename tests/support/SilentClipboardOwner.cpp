/*
 * Takes the clipboard on a background thread and then answers nothing but the request for the list
 * of formats. The constructor waits until the thread has tried to take the selection, so ownership
 * is known when it returns. From then on the thread polls its own X connection, counting the
 * requests it ignores, until the destructor sets the stop flag and joins it.
 */
#include "support/SilentClipboardOwner.h"

#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

namespace pixoranda::test {

namespace {

xcb_atom_t intern(xcb_connection_t* connection, const QByteArray& name)
{
    // The 0 has the server create the atom if no client has used the name yet. Each call waits for
    // a round trip, and a failed one yields XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}

SilentClipboardOwner::SilentClipboardOwner(QStringList formats, QByteArray listType)
{
    m_thread = std::thread([this, formats, listType] { run(formats, listType); });
    while (!m_ready)
        std::this_thread::yield();
}

SilentClipboardOwner::~SilentClipboardOwner()
{
    m_stop = true;
    m_thread.join();
}

void SilentClipboardOwner::run(const QStringList& formats, const QByteArray& listType)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb returns a connection object even when connecting failed, and it still has to be
        // released. m_ready is set here too, or the constructor would never return.
        xcb_disconnect(connection);
        m_ready = true;
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t window = xcb_generate_id(connection);
    // A selection needs a window as its owner. This one is never mapped, and being input-only it
    // must have depth 0.
    xcb_create_window(connection, 0, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = intern(connection, "CLIPBOARD");
    const xcb_atom_t targetsAtom = intern(connection, "TARGETS");
    const xcb_atom_t listAtom = intern(connection, listType);
    std::vector<xcb_atom_t> targets { targetsAtom };
    for (const QString& format : formats)
        targets.push_back(intern(connection, format.toLatin1()));

    xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
    // Setting the owner brings no reply, so the server is asked who owns the selection now;
    // anything but this window means that the attempt failed.
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
    m_owns = owner && owner->owner == window;
    std::free(owner);
    m_ready = true;

    while (!m_stop && !xcb_connection_has_error(connection)) {
        // Waking every 20 ms bounds how long the destructor waits for the thread to notice m_stop.
        pollfd socket { xcb_get_file_descriptor(connection), POLLIN, 0 };
        ::poll(&socket, 1, 20);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
                // No notification goes out, not even a refusal, so the requestor is left waiting
                // until it gives up by itself.
                if (request->target != targetsAtom) {
                    ++m_unanswered;
                } else {
                    // The list must be in the property before the notification, which tells the
                    // requestor to read it.
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property, listAtom, 32,
                        std::uint32_t(targets.size()), targets.data());
                    xcb_selection_notify_event_t notify {};
                    notify.response_type = XCB_SELECTION_NOTIFY;
                    notify.time = request->time;
                    notify.requestor = request->requestor;
                    notify.selection = request->selection;
                    notify.target = request->target;
                    notify.property = request->property;
                    xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
                    xcb_flush(connection);
                }
            }
            std::free(event);
        }
    }
    // Closing the connection destroys the window, and with it the ownership of the selection.
    xcb_disconnect(connection);
}

}
