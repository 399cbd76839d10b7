/*
 * Drops the effective capabilities that let root pass over file permissions, and builds a
 * read-only scope for paths on top. ReadOnly changes the modes first, then drops the capabilities,
 * then opens the database; its destructor closes it and undoes both in reverse. The permitted set
 * is left alone, so the capabilities can be raised again.
 */
#include "WithoutFileOverride.h"

#include "db/DBTable.h"

#include <QFile>
#include <QFileInfo>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
constexpr unsigned kOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

bool Get(__user_cap_data_struct (&data)[2])
{
    // Version 3 takes two 32-bit words per set; pid 0 is the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool Set(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}
}  // namespace

WithoutFileOverride::WithoutFileOverride()
{
    __user_cap_data_struct data[2] = {};
    if (!Get(data)) return;
    effective_[0] = data[0].effective;
    effective_[1] = data[1].effective;
    if (!(data[0].effective & kOverrides)) return;
    data[0].effective &= ~kOverrides;
    changed_ = Set(data);
}

WithoutFileOverride::~WithoutFileOverride()
{
    if (!changed_) return;
    __user_cap_data_struct data[2] = {};
    if (!Get(data)) return;
    data[0].effective = effective_[0];
    data[1].effective = effective_[1];
    Set(data);
}

ReadOnly::ReadOnly(QStringList paths) : paths_(std::move(paths))
{
    for (const QString& p : paths_) {
        perms_ << QFile::permissions(p);
        QFile::setPermissions(p, QFileInfo(p).isDir() ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                      : QFileDevice::ReadOwner);
    }
    user_.emplace();
    gDBTable.OpenDB();
}

ReadOnly::~ReadOnly()
{
    gDBTable.CloseDB();
    // Capabilities return before the modes do, since changing the mode of another user's file
    // needs CAP_FOWNER.
    user_.reset();
    for (int i = 0; i < paths_.size(); ++i) QFile::setPermissions(paths_[i], perms_[i]);
    gDBTable.OpenDB();
}
