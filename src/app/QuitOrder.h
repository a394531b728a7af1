#pragma once

namespace pixoranda {

class AppDelegate;
class SingleInstance;

// The order of a quit, written once. Three steps, each a call that returns when it is done, with
// the event loop stopped so that nothing new arrives between them:
// 1. stop taking new work: later starts are answered no more (they wait for the lock), then the
//    agent socket, the screenshot-folder watch, the hot keys and the update checks stop;
// 2. finish or hand over what is in hand (AppDelegate::finishWorkInHand): the editors and their
//    last clipboard render, the paste-back's restore, the history's queued imports, the agent's
//    call log and the preference writes;
// 3. let go of the one-copy lock, so that a copy started meanwhile takes over only now, once
//    everything this one wrote is on disk.
// A kill between any two steps leaves whole files: each part writes its own atomically.
void quitInOrder(SingleInstance& instance, AppDelegate& delegate);

}
