// Collection and restore of any file as a package: the zip layer, the members and the checks.
#include "PackageFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = packagefuzz::Home() + QStringLiteral("/input.KX");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    packagefuzz::TakeIn(path);
    return 0;
}
