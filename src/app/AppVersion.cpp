/*
 * Returns a string literal, valid for the whole run.
 */
#include "app/AppVersion.h"

namespace pixoranda {

const char* appVersion() { return "0.1.0"; }

}
