#pragma once

class QObject;

namespace pixoranda {

// For an object made on first use that the session bus's thread delivers replies and signals to
// (a setting followed, a bus name watched): it is deleted as the application object begins to go,
// before the GUI thread's event loop is taken apart. Left for the process's end, a reply that the
// bus thread hands it while that loop is half gone wakes a dispatcher that no longer has its
// sources, and the exit crashes. Called on the GUI thread while the application object exists; the
// object is then used only while it does.
void endWithApplication(QObject* object);

template <typename T>
T* endsWithApplication(T* object)
{
    endWithApplication(static_cast<QObject*>(object));
    return object;
}

}
