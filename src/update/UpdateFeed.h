#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <expected>

namespace pixoranda {

// The newest release as our signed feed describes it. The feed is a small JSON object, signed
// as a whole with the release key (Ed25519, detached); nothing in it is read before that
// signature is checked.
struct UpdateFeed {
    QString version;
    QUrl url;               // https only
    std::int64_t size = 0;  // of the archive, in bytes
    QByteArray sha256;      // of the archive, 32 bytes
    QByteArray signature;   // the archive's own Ed25519 signature, 64 bytes
    bool critical = false;
};

// Largest archive we download.
constexpr std::int64_t maximumUpdateArchiveBytes = 512LL * 1024 * 1024;

// The raw 32-byte key from its base64 text; empty when it is not one.
QByteArray decodeUpdatePublicKey(const QByteArray& base64);
// A detached signature as served: 64 raw bytes, or their base64 text; empty when neither.
QByteArray decodeDetachedSignature(const QByteArray& bytes);
// True when `signature` is the key's Ed25519 signature of `message`.
bool verifyEd25519(const QByteArray& publicKey, QByteArrayView message, const QByteArray& signature);

// The feed's fields, once its signature is proven; else why not ("signature does not match").
std::expected<UpdateFeed, QString> readSignedFeed(
    const QByteArray& feed, const QByteArray& detachedSignature, const QByteArray& publicKey);

// Dotted numeric versions compared part by part ("0.10" > "0.9", "1.0" == "1"); absent when
// either is not of that form.
std::optional<int> compareVersions(const QString& a, const QString& b);

}
