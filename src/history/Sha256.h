#pragma once
#include <QByteArrayView>
#include <QString>

namespace pixoranda {

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits, the identity of a history item.
QString sha256Hex(QByteArrayView data);

// Whether a text has that form: exactly 64 lower-case hexadecimal digits.
bool isSha256Hex(QStringView text);

}
