/*
 * Turns a text into one base64 string and back with OpenSSL's GCM calls. DecryptWithKey cuts apart
 * by length what EncryptText joined, so both must agree on kNonce, kTag and the order of the
 * parts. Every failure checked here ends in Fail, and the unique_ptr frees the context as the
 * exception passes.
 */
#include "platform/Cipher.h"

#include "platform/RuntimeError.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <memory>

namespace {

// 12 bytes is the nonce length GCM contexts take by default, so no call sets it.
constexpr int kNonce = 12;
constexpr int kTag = 16;
// The failure code a cipher component reports for data it cannot decipher (NTE_BAD_DATA).

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QByteArray KeyBytes(const QString& key)
{
    // OpenSSL reads 32 key bytes with no length given; the hash yields just that many from a key
    // text of any length.
    return QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
}

[[noreturn]] void Fail() { throw StandardError(kErrBadData); }

}  // namespace

QString EncryptText(const QString& key, const QString& plain)
{
    const QByteArray k = KeyBytes(key);
    const QByteArray in = plain.toUtf8();
    QByteArray nonce(kNonce, '\0');
    // A nonce must not repeat under one key in GCM, so each call draws a new one and equal texts
    // encipher differently.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonce) != 1) Fail();
    Ctx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray out(in.size() + kTag, '\0');
    int len = 0, total = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                   reinterpret_cast<const unsigned char*>(k.constData()),
                                   reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), o, &len, reinterpret_cast<const unsigned char*>(in.constData()),
                          static_cast<int>(in.size())) != 1)
        Fail();
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), o + total, &len) != 1) Fail();
    total += len;
    // The tag exists only after the final call; it goes right behind the ciphertext.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, o + total) != 1) Fail();
    out.truncate(total + kTag);
    return QString::fromLatin1((nonce + out).toBase64());
}

QString DecryptWithKey(const QString& key, const QString& enciphered)
{
    const QByteArray all = QByteArray::fromBase64(enciphered.trimmed().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    // A decoding error yields an empty array and fails here too. Exactly 28 bytes is an empty
    // text.
    if (all.size() < kNonce + kTag) Fail();
    const QByteArray k = KeyBytes(key);
    const QByteArray nonce = all.left(kNonce);
    QByteArray tag = all.right(kTag);
    const QByteArray body = all.mid(kNonce, all.size() - kNonce - kTag);
    Ctx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray out(body.size() + 16, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int len = 0, total = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                   reinterpret_cast<const unsigned char*>(k.constData()),
                                   reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), o, &len, reinterpret_cast<const unsigned char*>(body.constData()),
                          static_cast<int>(body.size())) != 1)
        Fail();
    total = len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) != 1) Fail();
    // Compares the tag set above; until it succeeds the bytes in out are unverified and must not
    // be returned.
    if (EVP_DecryptFinal_ex(ctx.get(), o + total, &len) != 1) Fail();
    total += len;
    out.truncate(total);
    return QString::fromUtf8(out);
}
