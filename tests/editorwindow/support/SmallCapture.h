#pragma once
#include "model/Capture.h"

namespace pixoranda::test {

// A 400 × 300 pixel capture of one flat colour (200, 210, 220) at density 2.
Capture smallCapture();

}
