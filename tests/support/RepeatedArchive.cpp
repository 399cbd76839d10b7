#include "RepeatedArchive.h"

#include <QFile>
#include <QtEndian>
#include <zlib.h>

namespace {

// The piece as raw deflate ending on a full flush: no reference reaches before its start, and it
// ends on a byte, so the next copy starts a block of its own.
QByteArray DeflatedPiece(const QByteArray& piece)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    QByteArray out(int(deflateBound(&z, uLong(piece.size())) + 64), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
    z.avail_in = uInt(piece.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - qsizetype(z.avail_out));
    deflateEnd(&z);
    return rc == Z_OK ? out : QByteArray();
}

void Put16(QByteArray& b, quint16 v)
{
    char le[2];
    qToLittleEndian(v, le);
    b.append(le, 2);
}

void Put32(QByteArray& b, quint32 v)
{
    char le[4];
    qToLittleEndian(v, le);
    b.append(le, 4);
}

struct Written {
    QByteArray name;
    quint32 crc = 0, compressed = 0, declared = 0, offset = 0;
};

// The fields the local and the central header share, from the version needed on.
void PutCommon(QByteArray& b, const Written& m)
{
    Put16(b, 20);    // version needed: deflate
    Put16(b, 0);     // flags
    Put16(b, 8);     // deflate
    Put16(b, 0);     // time
    Put16(b, 0x21);  // date: 1980-01-01
    Put32(b, m.crc);
    Put32(b, m.compressed);
    Put32(b, m.declared);
    Put16(b, quint16(m.name.size()));
    Put16(b, 0);  // extra field
}

}  // namespace

QString WriteRepeatedArchive(const QString& path, const std::vector<RepeatedMember>& members)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return f.errorString();
    static const QByteArray kFinalBlock("\x03\x00", 2);  // an empty last block of fixed codes
    std::vector<Written> written;
    quint32 offset = 0;
    for (const RepeatedMember& m : members) {
        const QByteArray deflated = DeflatedPiece(m.piece);
        if (deflated.isEmpty()) return QStringLiteral("deflate failed");
        const uLong pieceCrc = crc32(0, reinterpret_cast<const Bytef*>(m.piece.constData()), uInt(m.piece.size()));
        uLong crc = crc32(0, nullptr, 0);
        for (qint64 i = 0; i < m.repeats; ++i) crc = crc32_combine(crc, pieceCrc, z_off_t(m.piece.size()));
        Written w;
        w.name = m.name.toLatin1();
        w.crc = quint32(crc);
        w.compressed = quint32(deflated.size() * m.repeats + kFinalBlock.size());
        w.declared = m.declared.value_or(quint32(m.piece.size() * m.repeats));
        w.offset = offset;
        QByteArray head;
        Put32(head, 0x04034b50);
        PutCommon(head, w);
        head += w.name;
        if (f.write(head) != head.size()) return f.errorString();
        for (qint64 i = 0; i < m.repeats; ++i)
            if (f.write(deflated) != deflated.size()) return f.errorString();
        if (f.write(kFinalBlock) != kFinalBlock.size()) return f.errorString();
        offset += quint32(head.size()) + w.compressed;
        written.push_back(w);
    }
    QByteArray central;
    for (const Written& w : written) {
        Put32(central, 0x02014b50);
        Put16(central, 20);  // made by: MS-DOS, as a plain file
        PutCommon(central, w);
        Put16(central, 0);  // comment
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        Put32(central, 0);  // external attributes
        Put32(central, w.offset);
        central += w.name;
    }
    QByteArray end;
    Put32(end, 0x06054b50);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, quint16(written.size()));
    Put16(end, quint16(written.size()));
    Put32(end, quint32(central.size()));
    Put32(end, offset);
    Put16(end, 0);
    if (f.write(central + end) != central.size() + end.size()) return f.errorString();
    return f.flush() ? QString() : f.errorString();
}
