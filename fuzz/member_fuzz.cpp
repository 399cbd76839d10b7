// Collection and restore of packages of any member texts: the input holds TAVO.inf, TBLUNIT.txt,
// TBLASDE.txt and TBLDETAIL.txt separated by NUL bytes, zipped as the program's upload does.
#include "PackageFuzz.h"

#include "exchange/ZipArchive.h"

#include <QList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString dir = packagefuzz::Home() + QStringLiteral("/members");
    QDir().mkpath(dir);
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    const QString names[] = {kHeadMember, kUnitMember, kFixMember, kFloatMember};
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        QFile f(dir + QLatin1Char('/') + names[i]);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(parts.value(i));
        files << f.fileName();
    }
    const QString package = packagefuzz::Home() + QStringLiteral("/members.KX");
    if (!ArchiveFiles(files, package, true).isEmpty()) return 0;
    packagefuzz::TakeIn(package);
    return 0;
}
