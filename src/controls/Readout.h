#pragma once
// Whole numbers for the inspector's readouts. Values come from stored preferences a user may edit,
// so anything not finite reads as 0 and huge values stop at the integer range instead of
// overflowing.
#include <QString>

namespace pixoranda {

// Halves away from zero: 44.5 → 45, −44.5 → −45.
long long roundedReadout(double value);
// The whole part, the fraction cut off: 59.9 → 59.
long long truncatedReadout(double value);

// "59%", "-18°": the number and its unit.
QString readoutText(long long value, const QString& unit);

}
