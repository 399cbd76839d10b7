#pragma once
#include <QString>

// Passwords are kept only as salted PBKDF2-HMAC-SHA256 hashes, in the stored form
// "pbkdf2-sha256$<iterations>$<salt>$<hash>" with salt and hash in base64.

// A new stored form with a fresh salt; RuntimeError when the random source or the hash fails.
QString HashPassword(const QString& password);
// Whether the text has the stored form (as read back from the database).
bool IsPasswordHash(const QString& text);
// Whether the password is the one the stored form was made from; false for a text that is not
// a stored form.
bool VerifyPassword(const QString& password, const QString& stored);
// The hash part of a stored form for the password, made with the salt and iterations of a stored
// form's head ("pbkdf2-sha256$<iterations>$<salt>$", the hash left off); empty for a head that is
// not of that form.
QString PasswordHashForSalt(const QString& password, const QString& head);
