#pragma once
#include <functional>

namespace pixoranda {

// The clock of the browser capture's waits: seconds that count on while the machine sleeps, and a
// way to run something later on the GUI thread. Tests give one whose time they move themselves.
struct RunClock {
    std::function<double()> now;
    std::function<void(double seconds, std::function<void()> then)> after;
};

// A wait that does not block the GUI thread: looks at once, then every `interval` while the limit
// has not passed, and once more after it; reports once whether the condition came to hold.
void pollUntil(const RunClock& clock, std::function<bool()> condition, double limit, std::function<void(bool held)> done,
               double interval = 0.12);
// The same with a condition that answers later (a look that runs off the GUI thread): `look` is
// handed the function to call with the answer.
void pollUntilAnswered(const RunClock& clock, std::function<void(std::function<void(bool)> answer)> look, double limit,
                       std::function<void(bool held)> done, double interval = 0.12);

}
