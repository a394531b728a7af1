#pragma once
#include <QString>

namespace pixoranda {

// Whether something accepts connections on the Unix-domain socket at `path`, asked without
// waiting: a full backlog counts as not listening, and so does a path too long for an address
// (it is never cut, which would ask another socket).
bool isSocketListening(const QString& path);

}
