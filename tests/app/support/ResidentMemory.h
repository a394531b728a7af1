#pragma once
#include <QtGlobal>

namespace pixoranda::test {

// The process's resident memory as the kernel counts it (/proc/self/status), in MiB.
double residentMegabytes();     // VmRSS: now
double peakResidentMegabytes(); // VmHWM: the peak since the start or the last reset
// Starts the peak again from what is resident now.
void resetPeakResidentMemory();

}
