#pragma once
#include <QString>

// The cipher of stored passwords: AES-256-GCM with the SHA-256 of the key text as key; the stored
// form is base64 of nonce (12 bytes), ciphertext and tag (16 bytes).
QString EncryptText(const QString& key, const QString& plain);
// Throws RuntimeError when the text is not a valid enciphered form for this key.
QString DecryptWithKey(const QString& key, const QString& enciphered);
