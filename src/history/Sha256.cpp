#include "history/Sha256.h"

// The digest's own functions, not the EVP interface: the first EVP call initialises the library's
// providers and algorithm tables, some 2 MB that would stay resident in a tray application that
// merely recorded a capture. They are deprecated in OpenSSL 3, not gone, and as fast.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <array>
#include <openssl/sha.h>

namespace pixoranda {

QString sha256Hex(QByteArrayView data)
{
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest {};
    SHA256_CTX context;
    SHA256_Init(&context);
    SHA256_Update(&context, data.data(), size_t(data.size()));
    SHA256_Final(digest.data(), &context);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex());
}

bool isSha256Hex(QStringView text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

}
