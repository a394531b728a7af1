#pragma once
#include "model/Json.h"

#include <QString>
#include <string>
#include <string_view>

namespace pixoranda {

// The record of the last tools/call, for diagnosing what an assistant sent: a one-line
// description, and the call's params in "mcp-last-call.json" in the data folder.
namespace MCPCallLog {

// "tool <name>: params keys [\"a\", \"b\"], arguments type <kind>, argument keys [...]"; the kind
// is "missing" when params has no "arguments".
std::string describe(std::string_view name, const Json& params, const Json& arguments);

// The params with their shape kept (keys, JSON types, numbers, booleans, and the "name" and "op"
// texts that say which tool and operation ran) and every other text replaced by
// "<text, N characters>": what an assistant writes may be private, and the file outlives the call.
Json redacted(const Json& params);

// The call log's path: "mcp-last-call.json" in the data folder.
QString filePath();

// Writes the redacted params to `path` atomically with mode 0600, on the log's own thread; when
// calls come faster than the disk, only the latest is written. Failures are ignored.
void record(QString path, Json params);
// The same into filePath(), which is found (and its folder made) on the log's thread: a tool call
// on the GUI thread costs no file-system calls.
void record(Json params);
// Writes what is recorded and returns once it is on disk: for the quit, before the process ends,
// and for tests. Safe at any time and from any thread, also twice or with nothing recorded.
void flush();

}

}
