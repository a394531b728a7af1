#include "support/SilentClipboardOwner.h"

#include "support/ClipboardOwnerConnection.h"

#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

namespace pixoranda::test {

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
    ClipboardOwnerConnection owner;
    if (!owner.connection) {
        m_ready = true;
        return;
    }
    xcb_connection_t* connection = owner.connection;
    const xcb_atom_t targetsAtom = internAtom(connection, "TARGETS");
    const xcb_atom_t listAtom = internAtom(connection, listType);
    std::vector<xcb_atom_t> targets { targetsAtom };
    for (const QString& format : formats)
        targets.push_back(internAtom(connection, format.toLatin1()));
    m_owns = owner.takeClipboard();
    m_ready = true;

    while (!m_stop && !xcb_connection_has_error(connection)) {
        pollfd socket { xcb_get_file_descriptor(connection), POLLIN, 0 };
        ::poll(&socket, 1, 20);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
                if (request->target != targetsAtom) {
                    ++m_unanswered;
                } else {
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property, listAtom, 32,
                        std::uint32_t(targets.size()), targets.data());
                    owner.notify(*request, request->property);
                    xcb_flush(connection);
                }
            }
            std::free(event);
        }
    }
}

}
