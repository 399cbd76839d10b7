#pragma once
#include "exchange/PackageReceive.h"
#include "platform/ProgressMeter.h"
#include "platform/ProgressText.h"

#include <QString>
#include <QStringList>
#include <span>

// The logic of the collection and restore windows, without a screen: the package folder, its
// packages, the preview of a package's header and the run that takes the chosen packages in.
// Each package is read and checked whole before the database is touched and loaded in one
// transaction (PackageReceive.h), so a refused or failed package changes nothing. Messages go
// through the message seam.
class PackageImport {
public:
    // kind: Upload for the collection of ".KX" packages, Backup for the restore of ".VJ" ones.
    // step names each step of a run; meter, when given, shows how far it has come. A package that
    // expands beyond byteLimit, all members together, is refused.
    explicit PackageImport(PackageKind kind, ProgressText step = {}, ProgressMeter* meter = nullptr,
                           qint64 byteLimit = kMaxPackageBytes);

    PackageKind Kind() const { return kind_; }
    // The package folder; none until one is set (the window sets the remembered one).
    const QString& Folder() const { return folder_; }
    void SetFolder(const QString& folder) { folder_ = folder; }
    // The file pattern of the package list, "*.KX" or "*.VJ": the folder's files whose names match
    // it in any letter case are its packages (ListFolder). Without a folder nothing is listed.
    QString Pattern() const;

    // The header text of a package for the preview box: collection line 2 and line 3, restore
    // line 2, each followed by an empty line. A package without header is reported and gives "".
    QString Preview(const QString& entry);

    // The OK button: takes the chosen packages of the folder in, in order (the restore takes one).
    // currentUnit: the code of the unit the user works for. Gives the number of packages loaded.
    // The meter moves with the lines taken in: each package fills the part of it that its size
    // makes of all the chosen ones, as its members' lines go in (LoadReceivedPackage), and the
    // whole part once it has been dealt with, taken in or not; it is full when the last package
    // has been dealt with, and empty again when the run is over, after its last message.
    // A package refused or failed is said and the run goes on; a run that meets its folder gone (a
    // stick pulled, a share dropped), or its folder left without the packages still to come, stops
    // there with one message naming the cause and the counts.
    // A run of several packages in which any was not taken in ends with the counts, never with the
    // bare "收集完成".
    int Run(const QStringList& chosen, const QString& currentUnit);
    bool Running() const { return running_; }

    // The scratch folder the members are unpacked into: the run's own (ScratchFolder).
    static QString Scratch();
    // The header text of the preview from a header file; missing lines count as empty.
    QString GetContent(const QString& headerPath) const;

private:
    bool Upload() const { return kind_ == PackageKind::Upload; }
    // What a refusal calls the package: "上报文件", or "备份文件" for the restore.
    QString PackageWord() const;
    // Whether the scratch folder can be had; says why not.
    bool HaveScratch() const;
    enum class Outcome { Loaded, Refused, FolderGone };
    // FolderGone, with the cause in gone, when the package could not be read because its folder
    // cannot be read any more, or because it and every package of later is gone from the folder;
    // the package is then not reported on its own.
    Outcome Receive(const QString& entry, std::span<const QString> later, const QString& currentUnit,
                    const ExchangeProgress& progress, QString& gone);
    bool MayCollect(const QString& entry, const ReceivedPackage& package, const QString& currentUnit);
    bool MayRestore(const QString& entry, const ReceivedPackage& package, const QString& currentUnit);
    void Finish(int loaded, int chosen, const QString& gone);

    PackageKind kind_;
    ProgressText step_;
    ProgressMeter* meter_;
    qint64 byteLimit_;
    QString folder_;
    bool running_ = false;
};
