/*
 * Turns string macros set at compile time into Qt values on each call, trimmed so that whitespace
 * alone reads as empty.
 */
#include "platform/ProductSettings.h"

namespace pixoranda::ProductSettings {

QByteArray updatePublicKey() { return QByteArray(PIXORANDA_UPDATE_PUBLIC_KEY).trimmed(); }
QString updateFeed() { return QStringLiteral(PIXORANDA_UPDATE_FEED).trimmed(); }
QString supportEmail() { return QStringLiteral(PIXORANDA_SUPPORT_EMAIL).trimmed(); }
QString buildNumber() { return QStringLiteral(PIXORANDA_BUILD).trimmed(); }

}
