#pragma once
#include <QImage>
#include <QString>

namespace pixoranda::test {

// Pixels whose channels differ by more than `tolerance`; images of different sizes differ in every
// pixel of the larger one.
int differingPixels(const QImage& a, const QImage& b, int tolerance);

// Compares a rendered picture with the committed one under tests/fixtures/<name>: at most 0.1 % of
// its pixels may differ by more than 3 levels (antialiased text and edges move by a level or two
// between library versions). With PIXORANDA_UPDATE_GOLDEN=1 set it writes the picture instead and
// skips the test; look at what it wrote before committing.
void compareWithGolden(const QImage& rendered, const QString& name);

}
