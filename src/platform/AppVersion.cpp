/*
 * Returns the PIXORANDA_VERSION macro, with a fallback so that this compiles without it.
 */
#include "platform/AppVersion.h"

#ifndef PIXORANDA_VERSION
#define PIXORANDA_VERSION ""
#endif

namespace pixoranda {

const char* appVersion() { return PIXORANDA_VERSION; }

}
