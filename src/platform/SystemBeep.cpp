/*
 * Sounds a beep as a libcanberra event sound and, when that request is refused, as the X server's
 * bell. The result names the path that was taken, not whether anything was heard.
 */
#include "platform/SystemBeep.h"

#include "platform/X11Connection.h"

#include <canberra.h>

namespace pixoranda {

namespace {

// One context for the life of the process: opening the sound driver is the slow part.
ca_context* eventSounds()
{
    // A failed setup is kept as null as well, so later beeps go straight to the X bell without
    // another try.
    static ca_context* const context = [] {
        ca_context* created = nullptr;
        if (ca_context_create(&created) != CA_SUCCESS)
            return static_cast<ca_context*>(nullptr);
        ca_context_change_props(created, CA_PROP_APPLICATION_NAME, "Pixoranda", CA_PROP_APPLICATION_ID, "pixoranda", nullptr);
        if (ca_context_open(created) != CA_SUCCESS) {
            ca_context_destroy(created);
            return static_cast<ca_context*>(nullptr);
        }
        return created;
    }();
    return context;
}

bool playBellEvent()
{
    ca_context* context = eventSounds();
    return context
        && ca_context_play(context, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION, "Pixoranda could not do that", nullptr)
        == CA_SUCCESS;
}

}

BeepSound playSystemBeep()
{
    if (playBellEvent())
        return BeepSound::eventSound;
    xcb_connection_t* connection = X11Connection::connection();
    if (!connection)
        return BeepSound::none;
    xcb_bell(connection, 0);
    // xcb only queues the bell; without the flush it could sound late, along with some later
    // request.
    xcb_flush(connection);
    return BeepSound::xBell;
}

}
