/*
 * Serves scripted clipboard data from a background thread that holds its own X connection. Each
 * round of its loop reads the waiting events, then answers the requests whose delay has run out,
 * then sends the next piece of every incremental transfer whose last piece was taken. The request
 * queue and the transfers belong to that thread alone; the other threads see only atomic flags and
 * a counter. The constructor returns once ownership is settled, and the destructor stops and joins
 * the thread.
 */
#include "support/ScriptedClipboardOwner.h"

#include "support/ClipboardOwnerConnection.h"

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <xcb/xcb.h>

namespace pixoranda::test {

namespace {

using Clock = std::chrono::steady_clock;

// An INCR transfer under way: the next piece goes once the requestor took the last one.
struct Transfer {
    // The requestor's window and property together identify a transfer when a deletion is
    // reported.
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    xcb_atom_t type = XCB_ATOM_NONE;
    // Index into m_forms.
    std::size_t form = 0;
    qsizetype sent = 0;
    bool taken = false; // the requestor deleted the property
    Clock::time_point nextAt;
};

struct Pending {
    xcb_selection_request_event_t request {};
    Clock::time_point dueAt;
};

}

ScriptedClipboardOwner::ScriptedClipboardOwner(std::vector<Form> forms, std::chrono::milliseconds answerDelay)
    : m_forms(std::move(forms))
{
    m_thread = std::thread([this, answerDelay] { run(answerDelay); });
    // Waiting here means that owns() has its final value as soon as the object exists.
    while (!m_ready)
        std::this_thread::yield();
}

ScriptedClipboardOwner::~ScriptedClipboardOwner()
{
    m_stop = true;
    m_thread.join();
}

void ScriptedClipboardOwner::run(std::chrono::milliseconds answerDelay)
{
    ClipboardOwnerConnection owner;
    if (!owner.connection) {
        // Set on failure too, or the constructor would spin forever; m_owns stays false.
        m_ready = true;
        return;
    }
    xcb_connection_t* connection = owner.connection;
    const xcb_atom_t targetsAtom = internAtom(connection, "TARGETS");
    const xcb_atom_t incr = internAtom(connection, "INCR");
    // Runs parallel to m_forms, so a position found here is also the index of the form. If two
    // forms share a target, the first one answers.
    std::vector<xcb_atom_t> formAtoms;
    for (const Form& form : m_forms)
        formAtoms.push_back(internAtom(connection, form.target));
    std::vector<xcb_atom_t> targets { targetsAtom };
    targets.insert(targets.end(), formAtoms.begin(), formAtoms.end());
    // Requests carry at most this many bytes of a property (the server's limit, less the header).
    const qsizetype requestBytes = qsizetype(xcb_get_maximum_request_length(connection)) * 4 - 64;
    // Stored before m_ready, which releases the constructor.
    m_owns = owner.takeClipboard();
    m_ready = true;

    const auto sizeOf = [&](const Form& form) { return form.data.isEmpty() ? form.size : form.data.size(); };
    QByteArray buffer;
    // Made-up bytes share one buffer, so the pointer holds only until the next call.
    const auto bytes = [&](const Form& form, qsizetype offset, qsizetype count) -> const char* {
        if (!form.data.isEmpty())
            return form.data.constData() + offset;
        buffer.resize(count);
        for (qsizetype i = 0; i < count; ++i)
            buffer[i] = byteAt(offset + i);
        return buffer.constData();
    };

    std::vector<Pending> pending;
    std::vector<Transfer> transfers;
    const auto answer = [&](const xcb_selection_request_event_t& request) {
        const auto found = std::ranges::find(formAtoms, request.target);
        if (found == formAtoms.end()) {
            // A target that was not offered is refused by naming no property.
            owner.notify(request, XCB_NONE);
            return;
        }
        const std::size_t index = std::size_t(found - formAtoms.begin());
        const Form& form = m_forms[index];
        const qsizetype size = sizeOf(form);
        if (form.delivery == Delivery::whole) {
            // With 262076 bytes a request, a form of 600000 goes out as 262076, 262076 and 75848:
            // the first replaces the property, the others append. The test for offset 0 lets an
            // empty form still write an empty property. The requestor is told only after the last
            // part.
            for (qsizetype offset = 0; offset < size || offset == 0; offset += requestBytes) {
                const qsizetype count = std::min(requestBytes, size - offset);
                xcb_change_property(connection, offset == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, request.requestor,
                    request.property, request.target, 8, std::uint32_t(count), bytes(form, offset, count));
                if (size == 0)
                    break;
            }
            owner.notify(request, request.property);
            return;
        }
        // The requestor's deletions of the property drive the transfer, so they must be selected
        // before the property is written; otherwise the first one could be missed.
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, request.requestor, XCB_CW_EVENT_MASK, &events);
        const std::uint32_t announced = std::uint32_t(form.announced >= 0 ? form.announced : size);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property, incr, 32, 1, &announced);
        owner.notify(request, request.property);
        // No data goes yet: the first piece waits until the requestor deletes the INCR
        // announcement.
        transfers.push_back({ request.requestor, request.property, request.target, index, 0, false, {} });
    };

    while (!m_stop && !xcb_connection_has_error(connection)) {
        // The wait is capped at 2 ms because no X event announces that a delay has run out or that
        // m_stop was set.
        pollfd socket { xcb_get_file_descriptor(connection), POLLIN, 0 };
        ::poll(&socket, 1, 2);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST) {
                const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
                if (request->target == targetsAtom) {
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property, XCB_ATOM_ATOM, 32,
                        std::uint32_t(targets.size()), targets.data());
                    owner.notify(*request, request->property);
                } else {
                    // Counts on arrival, before the delay, and includes targets that will be
                    // refused.
                    ++m_dataRequests;
                    // The request is copied, since the event is freed at the end of this round.
                    pending.push_back({ *request, Clock::now() + answerDelay });
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                // Writing a piece raises a property event as well, so only deletions count. A
                // transfer already marked as taken keeps its time, so a repeated deletion does not
                // postpone the next piece.
                for (Transfer& transfer : transfers)
                    if (change->state == XCB_PROPERTY_DELETE && transfer.window == change->window && transfer.property == change->atom
                        && !transfer.taken) {
                        transfer.taken = true;
                        transfer.nextAt = Clock::now() + m_forms[transfer.form].pieceInterval;
                    }
            }
            std::free(event);
        }
        const Clock::time_point now = Clock::now();
        for (auto request = pending.begin(); request != pending.end();) {
            if (request->dueAt > now) {
                ++request;
                continue;
            }
            answer(request->request);
            request = pending.erase(request);
        }
        std::erase_if(transfers, [&](Transfer& transfer) {
            if (!transfer.taken || transfer.nextAt > now)
                return false;
            const Form& form = m_forms[transfer.form];
            // A form of 600000 bytes in pieces of 262144 sends 262144, 262144, 75712 and then 0.
            // An endless form asks for a full piece every time.
            const qsizetype count = form.delivery == Delivery::endless ? form.piece : std::min(form.piece, sizeOf(form) - transfer.sent);
            // The blank form makes bytes() generate the data even if the endless form has data of
            // its own, because the offset soon runs past any fixed array.
            const char* data = form.delivery == Delivery::endless ? bytes(Form { {}, {}, 0 }, transfer.sent, count)
                                                                  : bytes(form, transfer.sent, count);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, transfer.window, transfer.property, transfer.type, 8,
                std::uint32_t(count), data);
            transfer.sent += count;
            transfer.taken = false;
            // The empty piece tells the requestor that the transfer is complete, so it is dropped
            // only after that piece has been written.
            return count == 0;
        });
        xcb_flush(connection);
    }
}

}
