#pragma once
#include <QString>

namespace pixoranda {

// A QLockFile-style lock file whose owner is gone. Every live QLockFile holds a flock() on its file
// for as long as it holds the lock, and the kernel lets go of it when the owner dies: a lock file
// that can be flocked has no owner, whatever it holds (a killed writer may have left it empty or
// half-written, which QLockFile itself judges only by its age). Removes it then and says so;
// false when there is no such file or a live process holds it.
bool removeAbandonedLock(const QString& lockPath);

}
