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

DeadShare::DeadShare(const QString& folder) : folder_(folder)
{
    fuse_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse_ < 0) {
        problem_ = QStringLiteral("/dev/fuse: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    const QByteArray options = "fd=" + QByteArray::number(fuse_) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("quorvel-dead-share", QFile::encodeName(folder).constData(), "fuse", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        problem_ = QStringLiteral("mount: ") + QString::fromLocal8Bit(std::strerror(errno));
        ::close(fuse_);
        fuse_ = -1;
        return;
    }
    mounted_ = true;
    if (::pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
    server_ = std::thread([this] { Serve(); });
}

DeadShare::~DeadShare()
{
    if (!mounted_) return;
    ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    if (stop_[1] >= 0) (void)!::write(stop_[1], "x", 1);
    server_.join();
    ::close(fuse_);
    for (int fd : stop_)
        if (fd >= 0) ::close(fd);
}

void DeadShare::Serve()
{
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 65536);
    for (;;) {
        pollfd fds[2] = {{fuse_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, stop_[0] >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP)) != 0) return;
        const ssize_t n = ::read(fuse_, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ENOENT) continue;  // ENOENT: an interrupted request
            return;                                                              // ENODEV: unmounted
        }
        if (size_t(n) < sizeof(fuse_in_header)) continue;
        fuse_in_header in;
        std::memcpy(&in, buffer.data(), sizeof in);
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
            continue;
        }
        ++looks_;
        fuse_out_header reply{};
        reply.len = sizeof reply;
        reply.error = -EIO;
        reply.unique = in.unique;
        (void)!::write(fuse_, &reply, sizeof reply);
    }
}
