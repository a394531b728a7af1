/*
 * Creates the one notification object on first use and never deletes it.
 */
#include "platform/AppNotifications.h"

namespace pixoranda {

AppNotifications& AppNotifications::shared()
{
    static AppNotifications* instance = new AppNotifications;
    return *instance;
}

}
