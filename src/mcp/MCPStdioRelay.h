#pragma once
// The "--mcp" mode: an assistant starts the executable and speaks JSON-RPC on its standard input
// and output; the relay passes every line to the running application's socket and every reply
// back, starting the application in the background when nothing answers.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace pixoranda {

// Moments of a connection's end and of the relay's own, where a test may hold the relay.
enum class RelayStep {
    connectionEnded, // a reader has read its connection's end and not yet answered what it left
    readerDone, // a reader has answered what its connection left, and ends
    finishing, // the input has ended: the relay waits for the replies it still owes
    exiting, // everything the relay took is answered: it is about to end
};

struct RelaySettings {
    // The socket, evaluated again for every connection attempt.
    std::function<std::string()> socketPath;
    // Where else to look when nothing answers there: the link the application keeps in the user's
    // private runtime folder, for a relay whose environment names no data folder. None when unset
    // or empty.
    std::function<std::string()> linkPath;
    // Why no application of this user can be reached, when nothing can hold its socket: the relay
    // answers with it and starts nothing. None when unset or when there is a place.
    std::function<std::optional<std::string>()> whyUnreachable;
    // Starts the application without waiting for it (it answers on the socket once it is up).
    std::function<void()> startApplication;
    double startTimeout = 20; // seconds
    double pollInterval = 0.2;
    int input = STDIN_FILENO;
    int output = STDOUT_FILENO;
    // Told of each step as the thread that reaches it passes; it may keep that thread waiting.
    std::function<void(RelayStep)> reached;

    // The bridge's socket (and its link, unless XDG_DATA_HOME names the data folder) and this
    // executable started with "--background", its path taken now.
    static RelaySettings standard();
};

// Relays until the input ends (a read gives nothing), then passes on the replies still owed
// while the application makes progress, and returns 0. Once the input's writer has closed it, the
// lines already read are still sent whole, but the relay gives up a second after the application
// last made progress (took bytes, answered, or was being started within `startTimeout`), stopped,
// swamped or not; each request left unanswered then gets an error reply.
//
// Every request the application is to answer gets one reply: when the connection ends before the
// application answered, the relay answers what was sent on it with an error that says whether
// the application quit or dropped the connection (or, for a client it refused, its own sentence,
// by each request's own id: a refusal the application gives no id is not passed on).
int runRelay(const RelaySettings& settings);

// The executable this process was started from, as it was named when the relay started: an
// upgrade that replaces the file later is started from the same path.
std::string relayAppBundleURL();
// "[pixoranda-mcp] " + message + line feed on standard error, in one write.
void relayLog(std::string_view message);
// Every byte, retrying what a signal interrupted; false as soon as nothing more can be written.
bool writeAllBytes(int fd, std::string_view bytes);
// True once the socket answers (our own user's server only), starting the application when it
// does not; false when `timeout` seconds pass first.
bool startAppAndWaitForSocket(const RelaySettings& settings, double timeout);
// The same, keeping the connection that answered: its descriptor, or -1.
int connectStartingApp(const RelaySettings& settings, double timeout);
inline constexpr const char* relayAppQuitMessage
    = "Pixoranda quit before answering this request (it was closed, restarted to update or ended unexpectedly), "
      "so it may or may not have been carried out. The next request starts Pixoranda again.";
inline constexpr const char* relayDroppedMessage
    = "Pixoranda closed this connection before answering this request while it went on running (it drops a client "
      "that leaves too many replies unread), so it may or may not have been carried out. The next request connects again.";
inline constexpr const char* relayStalledMessage
    = "Pixoranda made no progress on this request for a second after the relay's input ended, so it may or may not "
      "have been carried out.";
inline constexpr const char* relayUnreachableMessage
    = "Pixoranda isn't running and couldn't be started. Open Pixoranda from your applications menu, then try again.";

// The reply the relay gives for a request it could not deliver: the request's id as sent (null
// included) with error -32000 and `message`; nothing for a notification or a line that is not a
// JSON object. A request nested too deep to be read gets the parse error with a null id, as the
// application would answer it. The line is read with the application's own bounds.
std::optional<std::string> relayErrorLine(std::string_view line, std::string_view message = relayUnreachableMessage);

// What is wrong with a socket path no Unix socket can have (longer than `sun_path` holds), as a
// sentence for the client that names the path; nothing for a path that fits.
std::optional<std::string> socketPathProblem(const std::string& path);

// The desktop's entries (DISPLAY, XAUTHORITY, …) from the user's service manager for an
// application started from an environment that has none, asked of "systemctl --user" within
// 2 s; the helper is always waited for, so no signal ever reaches a number it gave up.
std::vector<std::string> relayDesktopEnvironment();

}
