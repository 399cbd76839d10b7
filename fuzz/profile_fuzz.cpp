// The settings-file reader and writer on any file: reads never fail hard, and a refused write
// leaves the file byte for byte as it was.
#include "platform/ProfileFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.ini"));
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(input);
    }
    QString value;
    for (const char* key : {"DBName", "DBType", "CurrUnit"}) {
        ReadProfileString(path, QStringLiteral("db"), QLatin1String(key), QString(), value);
        ReadProfileString(path, QStringLiteral("SysState"), QLatin1String(key), QString(), value, 8);
    }
    // The value to write is the input's last line, which may hold anything.
    const QString written = QString::fromUtf8(input.mid(input.lastIndexOf('\n') + 1).left(64));
    const QByteArray before = Bytes(path);
    QString why;
    if (!WriteProfileString(path, QStringLiteral("SysState"), QStringLiteral("CurrUnit"), written, &why)) {
        if (Bytes(path) != before) __builtin_trap();  // a refused write changed the file
    } else {
        ReadProfileString(path, QStringLiteral("SysState"), QStringLiteral("CurrUnit"), QString(), value);
    }
    return 0;
}
