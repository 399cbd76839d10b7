#pragma once
#include <QByteArrayView>
#include <QtGlobal>

// A column of a row as the local database holds it, read without a variant or a copy: writers of
// many rows format it themselves.
struct StoredField {
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArrayView bytes;  // Text (UTF-8) and Blob: valid until the row is left
};
