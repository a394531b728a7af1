/*
 * Runs the quit's steps one after another, letting the lock go last.
 */
#include "app/QuitOrder.h"

#include "app/AppDelegate.h"
#include "app/SingleInstance.h"

namespace pixoranda {

void quitInOrder(SingleInstance& instance, AppDelegate& delegate)
{
    instance.stopListening();
    delegate.stopTakingWork();
    delegate.finishWorkInHand();
    delegate.endBackgroundWork();
    instance.release();
}

}
