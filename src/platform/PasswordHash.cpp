/*
 * Makes and checks salted password hashes kept as one text of four fields parted by '$'. Parse is
 * the gate for stored text: checking a password or rehashing it for a given head goes on to Derive
 * only with the salt and iteration count Parse accepted. Malformed text gives false or an empty
 * string, whereas a failure in OpenSSL throws.
 */
#include "platform/PasswordHash.h"

#include "platform/RuntimeError.h"

#include <QByteArray>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
// Used for new hashes only; checks take the count from the stored text, so changing this leaves
// existing hashes valid. It must not pass kMaxIterations, or Parse would refuse new ones.
constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Bounds a stored form may name, so that a damaged row cannot make a check run for hours.
constexpr int kMaxIterations = 10000000;

struct Parts {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// A stored form, or its head without the hash where withHash is false.
bool Parse(const QString& stored, Parts& parts, bool withHash = true)
{
    const QStringList fields = stored.split(QLatin1Char('$'));
    if (fields.size() != 4 || fields[0] != kScheme) return false;
    // A head ends in '$', so it still splits into four fields with the last one empty; a complete
    // stored form is refused here.
    if (!withHash && !fields[3].isEmpty()) return false;
    bool ok = false;
    parts.iterations = fields[1].toInt(&ok);
    if (!ok || parts.iterations < 1 || parts.iterations > kMaxIterations) return false;
    const auto salt = QByteArray::fromBase64Encoding(fields[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(fields[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The exact hash length matters beyond form: VerifyPassword compares kHashBytes bytes without
    // looking at the size again.
    if (!salt || !hash || salt.decoded.isEmpty() || (withHash && hash.decoded.size() != kHashBytes)) return false;
    parts.salt = salt.decoded;
    parts.hash = hash.decoded;
    return true;
}

QByteArray Derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray pw = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(pw.constData(), static_cast<int>(pw.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw RuntimeError(kErrUnspecified, QStringLiteral("密码不能加密。"));
    return out;
}

}  // namespace

QString HashPassword(const QString& password)
{
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw RuntimeError(kErrUnspecified, QStringLiteral("不能为密码生成随机盐值。"));
    // The text is 90 characters long: 13 for the scheme, 6 for the count, 24 for the salt, 44 for
    // the hash and 3 separators.
    return kScheme + QLatin1Char('$') + QString::number(kIterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') +
           QString::fromLatin1(Derive(password, salt, kIterations).toBase64());
}

bool IsPasswordHash(const QString& text)
{
    Parts parts;
    return Parse(text, parts);
}

bool VerifyPassword(const QString& password, const QString& stored)
{
    Parts parts;
    if (!Parse(stored, parts)) return false;
    const QByteArray derived = Derive(password, parts.salt, parts.iterations);
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not tell how
    // much of the hash matched.
    return CRYPTO_memcmp(derived.constData(), parts.hash.constData(), kHashBytes) == 0;
}

QString PasswordHashForSalt(const QString& password, const QString& head)
{
    Parts parts;
    if (!Parse(head, parts, false)) return QString();
    return QString::fromLatin1(Derive(password, parts.salt, parts.iterations).toBase64());
}
