#pragma once

// For a scope, file permissions hold for this process even when it runs as root: the capabilities
// that pass over them are taken out of the effective set and put back at the end. As an ordinary
// user it changes nothing. Tests of read-only folders and files use it, since CI runs as root.
class WithoutFileOverride {
public:
    WithoutFileOverride();
    ~WithoutFileOverride();
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    unsigned effective_[2] = {0, 0};
    bool changed_ = false;
};

#include <QFileDevice>
#include <QList>
#include <QStringList>
#include <optional>

// For a scope: the files or folders are read-only and file permissions hold for this process even
// as root; the database is opened afresh so that it sees them. Afterwards all is as before.
class ReadOnly {
public:
    explicit ReadOnly(QStringList paths);
    explicit ReadOnly(const QString& path) : ReadOnly(QStringList{path}) {}
    ~ReadOnly();
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;

private:
    QStringList paths_;
    QList<QFileDevice::Permissions> perms_;
    std::optional<WithoutFileOverride> user_;
};
