#pragma once
#include <functional>
#include <thread>

namespace pixoranda {

// Starts a thread for a worker that comes and goes (a serial queue's, a folder's decoding ones).
// Such a start can fail at any time: the user's thread limit is counted over all of the user's
// processes (EAGAIN), and a stack needs memory. It then throws std::system_error, as std::thread
// does; callers must go on without the thread.
std::thread startThread(std::function<void()> body);

// Makes the next `count` starts fail as the system would, so that tests can show what happens then.
void failNextThreadStarts(int count);

}
