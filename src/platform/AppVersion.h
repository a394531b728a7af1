#pragma once

namespace pixoranda {

// The project version CMake was configured with ("0.1.0"); empty when the build did not set one.
const char* appVersion();

}
