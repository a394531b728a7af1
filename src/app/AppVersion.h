/*
 * Declares the version getter; callers must not free its result.
 */
#pragma once

namespace pixoranda {

const char* appVersion();

}
