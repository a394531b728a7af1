#pragma once
#include <QCoreApplication>
#include <QTest>

namespace pixoranda::test {

// Waits `ms` and then runs whatever fell due meanwhile. QTest::qWait can return straight after
// its last sleep without looking at the event queue again, so on a loaded machine a timer due
// well before the end of the wait may not have run when it returns.
inline void waitPast(int ms)
{
    QTest::qWait(ms);
    QCoreApplication::processEvents();
}

}
