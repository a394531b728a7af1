#pragma once
#include <QDateTime>
#include <QString>

namespace pixoranda {

// How long ago (or ahead) a date is, in English words with wide units and the named forms:
// "now", "5 minutes ago", "1 hour ago", "yesterday", "last week", "in 3 days".
QString relativeDateText(const QDateTime& date, const QDateTime& now);

}
