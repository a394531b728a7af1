/*
 * Turns a served feed and its detached signature into a checked release description, and compares
 * dotted versions. The signature is verified over the exact bytes received; only then are they
 * parsed, the fields collected and their values checked, and the first failure is returned as
 * text. The decoding helpers report malformed input as an empty array, so callers test for
 * emptiness or size. Nothing here keeps state between calls.
 */
#include "update/UpdateFeed.h"

#include <QStringList>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <algorithm>
#include <memory>

namespace pixoranda {

namespace {

constexpr int keyBytes = 32;
constexpr int signatureBytes = 64;

// Lets unique_ptr release the OpenSSL object on each return path of verifyEd25519.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Trimming allows for a final newline. By default Qt skips characters that are not base64;
// aborting instead makes a damaged text come out empty.
QByteArray strictBase64(const QByteArray& text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

}

QByteArray decodeUpdatePublicKey(const QByteArray& base64)
{
    const QByteArray key = strictBase64(base64);
    return key.size() == keyBytes ? key : QByteArray();
}

QByteArray decodeDetachedSignature(const QByteArray& bytes)
{
    // The length tells the two forms apart: 64 bytes written as base64 take 86 characters, or 88
    // with padding, so such a text is never mistaken for a raw signature.
    if (bytes.size() == signatureBytes)
        return bytes;
    const QByteArray decoded = strictBase64(bytes);
    return decoded.size() == signatureBytes ? decoded : QByteArray();
}

bool verifyEd25519(const QByteArray& publicKey, QByteArrayView message, const QByteArray& signature)
{
    // OpenSSL is given bare pointers with these fixed lengths, so shorter arrays would be read
    // past their end.
    if (publicKey.size() != keyBytes || signature.size() != signatureBytes)
        return false;
    const std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()), keyBytes));
    const std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Ed25519 takes the whole message in one call and no separate digest, hence the null digest
    // above. Only 1 means a match; 0 and negative results both count as failure.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               signatureBytes, reinterpret_cast<const unsigned char*>(message.data()), size_t(message.size()))
        == 1;
}

std::expected<UpdateFeed, QString> readSignedFeed(
    const QByteArray& feed, const QByteArray& detachedSignature, const QByteArray& publicKey)
{
    const QByteArray signature = decodeDetachedSignature(detachedSignature);
    if (signature.isEmpty() || !verifyEd25519(publicKey, feed, signature))
        return std::unexpected(QStringLiteral("the feed's signature does not match"));
    // The last argument turns exceptions off: text that is not JSON gives a discarded value, which
    // fails the object test.
    const nlohmann::json json = nlohmann::json::parse(feed.begin(), feed.end(), nullptr, false);
    if (!json.is_object())
        return std::unexpected(QStringLiteral("the feed is not a JSON object"));
    const auto text = [&](const char* key) -> std::optional<QByteArray> {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_string())
            return std::nullopt;
        return QByteArray::fromStdString(found->get<std::string>());
    };
    const auto version = text("version");
    const auto url = text("url");
    const auto sha256 = text("sha256");
    const auto archiveSignature = text("signature");
    const auto size = json.find("size");
    if (!version || !url || !sha256 || !archiveSignature || size == json.end() || !size->is_number_integer())
        return std::unexpected(QStringLiteral("the feed lacks a field"));
    UpdateFeed result;
    result.version = QString::fromUtf8(*version);
    result.url = QUrl(QString::fromUtf8(*url), QUrl::StrictMode);
    // An unsigned number too large for 64 signed bits turns negative here and is refused by the
    // lower bound below.
    result.size = size->get<std::int64_t>();
    result.sha256 = QByteArray::fromHex(*sha256);
    result.signature = strictBase64(*archiveSignature);
    const auto critical = json.find("critical");
    // Optional, unlike the other fields: absent or not a boolean counts as false.
    result.critical = critical != json.end() && critical->is_boolean() && critical->get<bool>();
    // Comparing the version with itself tests only its form, since the result is absent just when
    // a part is not numeric.
    if (!compareVersions(result.version, result.version))
        return std::unexpected(QStringLiteral("the feed's version is not a version"));
    if (!result.url.isValid() || result.url.scheme() != QStringLiteral("https") || result.url.host().isEmpty())
        return std::unexpected(QStringLiteral("the archive's address is not https"));
    if (result.size <= 0 || result.size > maximumUpdateArchiveBytes)
        return std::unexpected(QStringLiteral("the archive's size is out of bounds"));
    // fromHex skips characters that are not hex digits, so the text's length counts too: 64 digits
    // with two spaces among them decode to 32 bytes but are refused at 66 characters.
    if (result.sha256.size() != 32 || sha256->size() != 64)
        return std::unexpected(QStringLiteral("the archive's SHA-256 is malformed"));
    if (result.signature.size() != signatureBytes)
        return std::unexpected(QStringLiteral("the archive's signature is malformed"));
    return result;
}

std::optional<int> compareVersions(const QString& a, const QString& b)
{
    const auto parts = [](const QString& version) -> std::optional<std::vector<long long>> {
        std::vector<long long> numbers;
        for (const QString& part : version.split(QLatin1Char('.'))) {
            bool ok = false;
            const long long number = part.toLongLong(&ok);
            // toLongLong alone would accept "+1" or " 1", so each character must be a digit. Nine
            // digits at most keeps the number far from overflow, and "1..2" fails on its empty
            // part.
            if (!ok || part.isEmpty() || part.size() > 9 || !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
                return std::nullopt;
            numbers.push_back(number);
        }
        return numbers;
    };
    auto left = parts(a);
    auto right = parts(b);
    if (!left || !right)
        return std::nullopt;
    const size_t length = std::max(left->size(), right->size());
    // Zeros fill the shorter list before the comparison, which runs from the left: "1.2" against
    // "1.2.1" becomes 1,2,0 against 1,2,1 and gives -1.
    left->resize(length, 0);
    right->resize(length, 0);
    if (*left == *right)
        return 0;
    return *left < *right ? -1 : 1;
}

}
