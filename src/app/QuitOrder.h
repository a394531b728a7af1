#pragma once

namespace pixoranda {

class AppDelegate;
class SingleInstance;

// The order of a quit, written once. Four steps, each a call that returns when it is done, with
// the event loop stopped so that nothing new arrives between them:
// 1. stop taking new work: later starts are answered no more (they wait for the lock), then the
//    agent socket, the background work (a capture not yet at the screen gives up and answers
//    that the quit cut it short, a walk ends at its next step), the screenshot-folder watch, the
//    hot keys and the update checks stop;
// 2. finish or hand over what is in hand (AppDelegate::finishWorkInHand): the editors and their
//    last clipboard render, the paste-back's restore, the history's queued imports, the agent's
//    call log and the preference writes;
// 3. wait for the background work to end (AppDelegate::endBackgroundWork): the pools' tasks
//    (captures, a grab under way, walks, picture loaders, clipboard renders) and the
//    application's own threads (picture reading, the agent sessions' compaction). They use the
//    display connection, the session store or the application object, all of which go once
//    main returns, so none of them may be left running or be owned by a static;
// 4. let go of the one-copy lock, so that a copy started meanwhile takes over only now, once
//    everything this one wrote is on disk.
// A kill between any two steps leaves whole files: each part writes its own atomically.
void quitInOrder(SingleInstance& instance, AppDelegate& delegate);

}
