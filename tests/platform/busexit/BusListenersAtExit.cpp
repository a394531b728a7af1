// Makes the listeners on the session bus that the application keeps for as long as it runs, lets
// the application object go, and prints how many of them outlived it.
#include "platform/AccessibilityStatusWatch.h"
#include "platform/ReduceMotion.h"

#include <QGuiApplication>
#include <QPointer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace pixoranda;

int main(int argc, char** argv)
{
    std::vector<QPointer<QObject>> listeners;
    {
        QGuiApplication app(argc, argv);
        listeners = { &DesktopReduceMotion::shared(), &AccessibilityStatusWatch::shared() };
    }
    const auto outlived = std::count_if(listeners.begin(), listeners.end(), [](const QPointer<QObject>& listener) { return !listener.isNull(); });
    std::printf("%d\n", int(outlived));
    return 0;
}
