#include "platform/PathLinks.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

QString LinkText(const QString& link)
{
    QByteArray text(PATH_MAX, '\0');
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), text.data(), text.size());
    return n <= 0 ? QString() : QFile::decodeName(text.left(n));
}

QString WhereWritten(const QString& file, int* errnum)
{
    // The links a path may pass through before it names a file, as the system allows.
    constexpr int kMaxLinkHops = 40;
    QStringList rest =
        (QDir::isAbsolutePath(file) ? file : QDir::currentPath() + QLatin1Char('/') + file).split(QLatin1Char('/'));
    QString at;  // resolved so far, free of links: "" is the root
    int hops = 0;
    while (!rest.isEmpty()) {
        const QString part = rest.takeFirst();
        if (part.isEmpty() || part == QLatin1String(".")) continue;
        // A real folder's parent is its text's.
        if (part == QLatin1String("..")) {
            at.truncate(qMax<qsizetype>(0, at.lastIndexOf(QLatin1Char('/'))));
            continue;
        }
        const QString next = at + QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(next);
        struct stat st;
        // What is missing or no folder stays as written: the write there fails as the system says.
        if (::lstat(native.constData(), &st) != 0 || (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode) && !rest.isEmpty()))
            return rest.isEmpty() ? next : next + QLatin1Char('/') + rest.join(QLatin1Char('/'));
        if (!S_ISLNK(st.st_mode)) {
            at = next;
            continue;
        }
        const QString target = LinkText(next);
        if (target.isEmpty() || ++hops > kMaxLinkHops) {
            if (errnum) *errnum = target.isEmpty() ? EIO : ELOOP;
            return QString();
        }
        // Relative to the folder the link lies in, as the system reads it.
        if (target.startsWith(QLatin1Char('/'))) at.clear();
        rest = target.split(QLatin1Char('/')) + rest;
    }
    return at.isEmpty() ? QStringLiteral("/") : at;
}
