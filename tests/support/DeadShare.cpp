/*
 * Mounts a FUSE file system over a folder and plays its server on a thread. Once the opening
 * handshake is answered, the thread either refuses requests with EIO or, while the share hangs,
 * leaves them queued in the device. A pipe wakes it from its poll, to look at the mode again or to
 * stop. The destructor unmounts, wakes and joins the thread before closing the descriptors,
 * because the thread uses them until it returns.
 */
#include "DeadShare.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

DeadShare::DeadShare(const QString& folder, Mode mode) : folder_(folder), mode_(mode)
{
    fuse_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse_ < 0) {
        problem_ = QStringLiteral("/dev/fuse: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    // rootmode is octal: 40000 is the file type bits of a directory, which the mount point is.
    const QByteArray options = "fd=" + QByteArray::number(fuse_) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("quorvel-dead-share", QFile::encodeName(folder).constData(), "fuse", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        problem_ = QStringLiteral("mount: ") + QString::fromLocal8Bit(std::strerror(errno));
        ::close(fuse_);
        fuse_ = -1;
        return;
    }
    mounted_ = true;
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        wake_[0] = wake_[1] = -1;
        mode_ = Mode::Fails;  // with nothing to wake it, the server must keep reading to see the unmount
    }
    server_ = std::thread([this] { Serve(); });
}

DeadShare::~DeadShare()
{
    // Without a mount there is no thread to join, and the constructor has already closed the
    // device if it had opened it.
    if (!mounted_) return;
    ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    if (wake_[1] >= 0) (void)!::write(wake_[1], "s", 1);
    server_.join();
    ::close(fuse_);  // ends the looks still waiting
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void DeadShare::LetGo()
{
    // The mode changes before the byte is written, so the thread it wakes already finds Fails and
    // polls the device again.
    mode_ = Mode::Fails;
    if (wake_[1] >= 0) (void)!::write(wake_[1], "g", 1);
}

bool DeadShare::Waiting() const
{
    pollfd fd = {fuse_, POLLIN, 0};
    return mounted_ && ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

void DeadShare::Serve()
{
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 65536);
    bool started = false;
    for (;;) {
        // A look read from the device could no longer be killed: a share that hangs reads none.
        const bool take = !started || mode_ == Mode::Fails;
        // poll skips a negative descriptor, so while the share hangs only the pipe can wake the
        // thread. Until the handshake is done the device is polled in either mode.
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {take ? fuse_ : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents != 0) {
            char what = 's';
            if (::read(wake_[0], &what, 1) != 1 || what == 's') return;
            continue;  // let go: the looks waiting are taken up below
        }
        if ((fds[1].revents & (POLLERR | POLLHUP)) != 0) return;
        if ((fds[1].revents & POLLIN) == 0) continue;
        const ssize_t n = ::read(fuse_, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ENOENT) continue;  // ENOENT: an interrupted request
            return;                                                              // ENODEV: unmounted
        }
        if (size_t(n) < sizeof(fuse_in_header)) continue;
        fuse_in_header in;
        std::memcpy(&in, buffer.data(), sizeof in);
        // The kernel waits for no answer to these, so they are neither answered nor counted.
        if (in.opcode == FUSE_FORGET || in.opcode == FUSE_BATCH_FORGET || in.opcode == FUSE_INTERRUPT) continue;
        if (in.opcode == FUSE_INIT) {
            // The session starts as every FUSE file system's does; only what comes after fails.
            struct {
                fuse_out_header head;
                fuse_init_out init;
            } reply{};
            reply.head.len = sizeof reply;
            reply.head.unique = in.unique;
            reply.init.major = FUSE_KERNEL_VERSION;
            reply.init.minor = FUSE_KERNEL_MINOR_VERSION;
            reply.init.max_write = 65536;
            reply.init.max_readahead = 65536;
            (void)!::write(fuse_, &reply, sizeof reply);
            started = true;
            continue;
        }
        // Counted before the reply goes out, so a test whose look has just failed already finds it
        // in Looks().
        ++looks_;
        fuse_out_header reply{};
        reply.len = sizeof reply;
        // FUSE takes the error as a negated errno, and unique ties the reply to its request.
        reply.error = -EIO;
        reply.unique = in.unique;
        (void)!::write(fuse_, &reply, sizeof reply);
    }
}
