/*
 * Defines fcntl, fsync, rename, linkat and link in the test program, so that its calls come here
 * first and are passed on to the real functions found by NextSymbol. Switches make fcntl, fsync
 * and link refuse certain calls, and the scope classes at the end set and reset them. While
 * recording is on, successful flushes and namings go into one shared list that FileSteps reads
 * back. The switches are process-wide and hold no count, so when scopes of one class are nested,
 * the end of the inner one switches the effect off for the outer one too.
 */
#include "FileSystemCalls.h"

#include "NextSymbol.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> gNoLocks{false};
std::atomic<int> gFolderFlushError{0};
std::atomic<bool> gNoHardLinks{false};
std::atomic<bool> gRecording{false};

std::mutex& StepsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// A step, and for a rename the name the file left.
struct Step {
    QString text;
    QString from;
};

std::vector<Step>& RecordedSteps()
{
    static std::vector<Step> steps;
    return steps;
}

void Record(const QString& step, const QString& from = {})
{
    const std::lock_guard lock(StepsMutex());
    RecordedSteps().push_back({step, from});
}

QString PathOf(int fd)
{
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path);
    // readlink writes no terminating zero, so the path is built from the length it returned.
    return n <= 0 ? QString() : QFile::decodeName(QByteArray(path, n));
}

bool IsFolder(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

extern "C" {

int fcntl(int fd, int command, ...)
{
    va_list args;
    va_start(args, command);
    void* argument = va_arg(args, void*);  // as the C library reads it: an int or a pointer
    va_end(args);
    // Only locks tied to the open file description are refused; the classic F_SETLK and other
    // commands still reach the real call.
    if (gNoLocks && (command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_OFD_GETLK)) {
        errno = ENOLCK;
        return -1;
    }
    static const auto real = NextSymbol<int (*)(int, int, ...)>("fcntl");
    return real(fd, command, argument);
}

int fsync(int fd)
{
    // Read once, so the value tested is also the one reported, even if the scope ends on another
    // thread meanwhile. With EIO set, flushing a folder fails with EIO while flushing a regular
    // file goes through.
    const int refused = gFolderFlushError;
    if (refused != 0 && IsFolder(fd)) {
        errno = refused;
        return -1;
    }
    static const auto real = NextSymbol<int (*)(int)>("fsync");
    const int result = real(fd);
    if (result == 0 && gRecording) Record(QStringLiteral("sync ") + PathOf(fd));
    return result;
}

int rename(const char* from, const char* to) noexcept
{
    static const auto real = NextSymbol<int (*)(const char*, const char*)>("rename");
    const int result = real(from, to);
    if (result == 0 && gRecording) Record(QStringLiteral("name ") + QFile::decodeName(to), QFile::decodeName(from));
    return result;
}

// How a file made without a name (O_TMPFILE) takes its first one.
int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
{
    static const auto real = NextSymbol<int (*)(int, const char*, int, const char*, int)>("linkat");
    const int result = real(fromFolder, from, toFolder, to, flags);
    // 14 is the length of "/proc/self/fd/". Links made from an ordinary path are not recorded.
    if (result == 0 && gRecording && std::strncmp(from, "/proc/self/fd/", 14) == 0)
        Record(QStringLiteral("name ") + QFile::decodeName(to));
    return result;
}

int link(const char* from, const char* to) noexcept
{
    if (gNoHardLinks) {
        errno = EPERM;
        return -1;
    }
    static const auto real = NextSymbol<int (*)(const char*, const char*)>("link");
    return real(from, to);
}

}  // extern "C"

NoFileLocks::NoFileLocks() { gNoLocks = true; }
NoFileLocks::~NoFileLocks() { gNoLocks = false; }

FolderFlushFails::FolderFlushFails(int errnum) { gFolderFlushError = errnum; }
FolderFlushFails::~FolderFlushFails() { gFolderFlushError = 0; }

NoHardLinks::NoHardLinks() { gNoHardLinks = true; }
NoHardLinks::~NoHardLinks() { gNoHardLinks = false; }

FileSteps::FileSteps()
{
    {
        // Emptied before recording starts, so steps left by an earlier scope do not show up in
        // this one.
        const std::lock_guard lock(StepsMutex());
        RecordedSteps().clear();
    }
    gRecording = true;
}

FileSteps::~FileSteps() { gRecording = false; }

QStringList FileSteps::Steps() const
{
    const std::lock_guard lock(StepsMutex());
    const std::vector<Step>& all = RecordedSteps();
    QStringList steps;
    for (size_t i = 0; i < all.size(); ++i) {
        // A name the file took only on its way to another is no step of its own.
        const QString name = all[i].text.startsWith(QLatin1String("name ")) ? all[i].text.mid(5) : QString();
        const auto passedOn = [&](const Step& later) { return later.from == name; };
        // Renaming a.tmp to a.new and then a.new to a records two steps; the first is dropped
        // because a later step leaves a.new, and only "name a" remains. The search starts after
        // the step itself, so an earlier rename away from the same name does not hide it. Sync
        // steps have an empty name here and are kept.
        if (!name.isEmpty() && std::any_of(all.begin() + qsizetype(i) + 1, all.end(), passedOn)) continue;
        steps << all[i].text;
    }
    return steps;
}
