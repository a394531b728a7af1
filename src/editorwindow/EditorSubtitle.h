#pragma once
#include "model/Capture.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace pixoranda {

// A date and time in the user's words, relative where it can be: "Today, 3:25 AM",
// "Yesterday, 3:25 AM", else "Dec 14, 2026, 3:25 AM" (medium date, short time).
QString relativeDateTimeText(const QDateTime& date, const QLocale& locale = QLocale());

// Opens the formatter for `locale` on a pool thread, so that the header of an editor about to open
// finds it ready: opening one reads the locale's calendar data, a millisecond or two the first time.
void prepareRelativeDateText(const QLocale& locale = QLocale());

// The second line of the header: the capture's date, " · ", and its size in whole points ("1440×900").
QString editorSubtitle(const Capture& capture, const QLocale& locale = QLocale());

}
