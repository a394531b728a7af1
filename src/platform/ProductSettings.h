#pragma once
#include <QByteArray>
#include <QString>

namespace pixoranda {

// Values each build is configured with (CMake cache values), empty in our own builds.
namespace ProductSettings {

// PIXORANDA_UPDATE_PUBLIC_KEY: the release key, base64 Ed25519; empty turns updates off.
QByteArray updatePublicKey();
// PIXORANDA_UPDATE_FEED: the https address of the signed update feed.
QString updateFeed();
// PIXORANDA_SUPPORT_EMAIL: where "Contact Support" writes to; empty hides the link.
QString supportEmail();
// PIXORANDA_BUILD: the build number shown beside the version.
QString buildNumber();

}

}
