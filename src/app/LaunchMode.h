#pragma once
#include <QString>
#include <string>
#include <vector>

namespace pixoranda {

// What a process is for, decided from its arguments before any application object exists
// (Qt would otherwise consume options such as "-display" itself). Arguments are compared as
// exact, case-sensitive strings; anything unknown starts the tray application.
struct LaunchMode {
    enum class Kind { relay, diagnose, makeExtension, application };
    Kind kind = Kind::application;
    QString extensionFolder; // for makeExtension: the argument after the first "--make-mcpb"
    // For the application: started by the agent relay ("--background"), so no window opens and a
    // copy that already runs is left alone.
    bool background = false;

    friend bool operator==(const LaunchMode&, const LaunchMode&) = default;
};

// arguments: the whole argument list, the program path included.
LaunchMode decideLaunchMode(const std::vector<std::string>& arguments);

// Runs a command-line mode to its end and returns the exit status (the relay and the report end
// the process themselves). Prints the bundle path, or the failure, as the mode requires.
int runCommandLineMode(const LaunchMode& mode);

}
