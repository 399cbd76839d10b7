#include "windows/exchange/PackageImport.h"

#include "appcore/Messages.h"
#include "appcore/Operator.h"
#include "exchange/CollectionFlag.h"
#include "exchange/ZipArchive.h"
#include "platform/FolderFiles.h"
#include "platform/MessageBox.h"
#include "platform/TempFiles.h"
#include "units/UnitGlobals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <numeric>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTitle = QStringLiteral("提示");
const QString kAppTitle = QStringLiteral("prj_Halvenor");

QString HeaderFile() { return PackageImport::Scratch() + QLatin1Char('/') + kHeadMember; }

// Why the package folder cannot be read any more, in words following its name; empty while it can.
QString FolderGoneCause(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return QString();
    }
    switch (errno) {
    case ENOENT:
    case ENOTDIR: return QStringLiteral("已不存在");
    case EACCES:
    case EPERM: return QStringLiteral("没有读取权限");
    default: return QStringLiteral("所在的磁盘或网络共享不能访问");
    }
}

// Whether the file is gone from its folder (not merely unreadable).
bool FileGone(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT;
}

// Whether any of the folder's packages of the shown names is still there.
bool AnyStillThere(const QString& folder, std::span<const QString> entries)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const QString& entry) { return !FileGone(FolderFile(folder, entry).Path()); });
}

}  // namespace

PackageImport::PackageImport(PackageKind kind, ProgressText step, ProgressMeter* meter, qint64 byteLimit)
    : kind_(kind), step_(std::move(step)), meter_(meter), byteLimit_(byteLimit)
{
}

QString PackageImport::Scratch() { return ScratchFolder(); }

bool PackageImport::HaveScratch() const
{
    QString problem;
    if (!ScratchFolder(&problem).isEmpty()) return true;
    ShowMsg(problem, kMsgKindError);  // the cause is on this machine, not in the package
    return false;
}

QString PackageImport::Pattern() const { return QStringLiteral("*.") + PackageExtension(kind_); }

QString PackageImport::GetContent(const QString& headerPath) const
{
    PackageHeader header;
    ReadPackageHeader(headerPath, header);  // an unreadable header shows as empty
    auto line = [&](int i) { return i < header.lines.size() ? header.lines[i] : QString(); };
    const QString gap = QStringLiteral("\r\n\r\n");
    return Upload() ? line(1) + gap + line(2) + gap : line(1) + gap;
}

QString PackageImport::Preview(const QString& entry)
{
    if (!HaveScratch()) return QString();
    QFile::remove(HeaderFile());
    UnzipFault fault = UnzipFault::None;
    const FolderFile package(folder_, entry);
    if (QString error =
            package.Named(UnzipFiles(package.Path(), Scratch(), {BoundedMember(kHeadMember)}, &fault, byteLimit_));
        !error.isEmpty()) {
        ShowMsg(fault == UnzipFault::Local ? error
                : Upload()                 ? QStringLiteral("上报文件不合法！")
                                           : QStringLiteral("备份文件不合法！"),
                kMsgKindError);
        return QString();
    }
    if (!QFileInfo::exists(HeaderFile())) {
        ShowMsg(Upload() ? QStringLiteral("上报文件内容缺失,请重新上报!") : QStringLiteral("备份文件内容缺失!"), kMsgKindError);
        return QString();
    }
    const QString text = GetContent(HeaderFile());
    QFile::remove(HeaderFile());
    return text;
}

int PackageImport::Run(const QStringList& chosen, const QString& currentUnit)
{
    if (running_) return 0;
    if (Upload() && currentUnit.endsWith(QLatin1Char('0'))) {
        ShowMsg(QStringLiteral("当前单位是填报单位,不能收集!"), kMsgKindError);
        return 0;
    }
    if (!chosen.isEmpty() && !HaveScratch()) return 0;
    running_ = true;
    const MeterSpan bar = chosen.isEmpty() ? MeterSpan() : MeterSpan::Whole(meter_);
    // Whatever road ends the run (a refusal, 否, a failure, the success box closed), the bar is
    // empty afterwards: a full bar would tell of packages taken in.
    const auto emptyBar = qScopeGuard([this] {
        if (meter_) meter_->SetValue(meter_->Minimum());
    });
    // Each package has the part of the bar that its size makes of all of them, which it fills as
    // its lines are taken in.
    std::vector<qint64> sizes;
    for (const QString& entry : chosen)
        sizes.push_back(std::max<qint64>(QFileInfo(FolderFile(folder_, entry).Path()).size(), 1));
    const qint64 total = std::accumulate(sizes.begin(), sizes.end(), qint64(0));
    qint64 before = 0;
    int loaded = 0;
    QString gone;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        const std::span<const QString> later(chosen.constData() + i + 1, std::size_t(chosen.size() - i - 1));
        const MeterSpan part = bar.Part(before, before + sizes[size_t(i)], total);
        before += sizes[size_t(i)];
        const Outcome outcome = Receive(chosen[i], later, currentUnit, {step_, part}, gone);
        ClearScratch(Scratch());
        ShowProgress(step_, QString());
        part.Fill();  // dealt with, whether taken in or not
        if (outcome == Outcome::FolderGone) break;  // every package after it would fail alike
        if (outcome == Outcome::Loaded) ++loaded;
    }
    if (chosen.isEmpty()) {
        ShowMsg(Upload() ? QStringLiteral("请选择要收集的文件") : QStringLiteral("请选择要恢复的文件"), kMsgKindError);
    } else {
        if (!Upload()) InitUnitInfo();
        const QString folder = QDir::cleanPath(folder_);
        const QString unsaved = RememberPackageFolder(folder);
        Finish(loaded, int(chosen.size()), gone);
        TellUnsavedSetting(QStringLiteral("文件夹“") + folder + QStringLiteral("”"), unsaved);
    }
    running_ = false;
    return loaded;
}

PackageImport::Outcome PackageImport::Receive(const QString& entry, std::span<const QString> later,
                                              const QString& currentUnit, const ExchangeProgress& progress,
                                              QString& gone)
{
    ShowProgress(progress.step, QStringLiteral("解压上报文件"));
    ReceivedPackage package;
    const QString bad = PackageWord() + entry + QStringLiteral("不合法！");
    ReadFault fault = ReadFault::None;
    const FolderFile file(folder_, entry);
    if (QString error = file.Named(ReadReceivedPackage(file.Path(), Scratch(), kind_, package, &fault, byteLimit_));
        !error.isEmpty()) {
        if (gone = FolderGoneCause(folder_); !gone.isEmpty()) return Outcome::FolderGone;
        // A mount point left empty (a share unmounted, a stick's folder that lingers) keeps the
        // folder but not its files; one file deleted among present ones is that file's own fault.
        if (!later.empty() && FileGone(file.Path()) && !AnyStillThere(folder_, later)) {
            gone = QStringLiteral("中的文件已不存在（磁盘或网络共享可能已断开）");
            return Outcome::FolderGone;
        }
        // A cause of this machine is no fault of the sender's: it is named, with no call to send again.
        if (fault == ReadFault::Local)
            ShowMsg(PackageWord() + entry + QStringLiteral("未能读取：") + error, kMsgKindError);
        else if (fault == ReadFault::MissingMember)
            ShowMsg(bad + (Upload() ? QStringLiteral("文件缺失,请重新上报!") : QStringLiteral("文件缺失!")),
                    kMsgKindError);
        else ShowMsg(bad + error, kMsgKindError);
        return Outcome::Refused;
    }
    if (Upload() ? !MayCollect(entry, package, currentUnit) : !MayRestore(entry, package, currentUnit))
        return Outcome::Refused;
    package.takenBy = OperatorName();
    if (QString error = LoadReceivedPackage(package, Scratch(), currentUnit, progress, &fault); !error.isEmpty()) {
        const QString failed = entry + (Upload() ? QStringLiteral("收集失败，数据未改变：") : QStringLiteral("恢复失败，数据未改变："));
        // A value its column cannot hold is no damage: the file is whole, the sender corrects the value.
        if (fault == ReadFault::Value)
            ShowMsg(PackageWord() + entry + QStringLiteral("中") + error +
                        (Upload() ? QStringLiteral("，请上报单位改正后重新上报")
                                  : QStringLiteral("，请在备份的单位改正后重新备份")),
                    kMsgKindError);
        else ShowMsg((fault == ReadFault::Package ? bad : failed) + error, kMsgKindError);
        return Outcome::Refused;
    }
    return Outcome::Loaded;
}

// Refuses a package whose units the database lacks or that are not its sender's, then asks
// before a unit is collected again.
bool PackageImport::MayCollect(const QString& entry, const ReceivedPackage& package, const QString& currentUnit)
{
    const QString cannot = QStringLiteral("不能收集：");
    if (const QStringList missing = MissingUnits(package); !missing.isEmpty()) {
        QString text;
        for (const QString& name : missing) text += name + QStringLiteral("  \r\n");
        ShowMessageBox(text + QStringLiteral("在Quorvel系统中不存在,不能收集!"), kMsgOk, kAppTitle);
        return false;
    }
    QString error = CheckPackageOwner(package, currentUnit);
    if (!error.isEmpty()) {
        ShowMsg(QStringLiteral("上报文件") + entry + cannot + error, kMsgKindError);
        return false;
    }
    bool collected = false;
    if (!CollectedBefore(package.header.unitId, collected, error)) {
        ShowMsg(package.header.unitName + cannot + error, kMsgKindError);
        return false;
    }
    return !collected || ShowMessageBox(package.header.unitName + QStringLiteral("数据已存在，是否重新收集？"),
                                        kMsgYesNo | kMsgDefaultButton2, kTitle) == kAnswerYes;
}

bool PackageImport::MayRestore(const QString& entry, const ReceivedPackage& package, const QString& currentUnit)
{
    const QString error = CheckPackageOwner(package, currentUnit);
    if (!error.isEmpty()) ShowMsg(QStringLiteral("备份文件") + entry + QStringLiteral("不能恢复：") + error, kMsgKindError);
    return error.isEmpty();
}

QString PackageImport::PackageWord() const
{
    return Upload() ? QStringLiteral("上报文件") : QStringLiteral("备份文件");
}

void PackageImport::Finish(int loaded, int chosen, const QString& gone)
{
    const QString verb = Upload() ? QStringLiteral("收集") : QStringLiteral("恢复");
    const QString counts =
        QStringLiteral("已%1%2个文件，%3个文件未%1").arg(verb).arg(loaded).arg(chosen - loaded);
    if (!gone.isEmpty()) {
        ShowMsg(QStringLiteral("文件夹“") + QDir::toNativeSeparators(folder_) + QStringLiteral("”") + gone +
                    QStringLiteral("，") + verb + QStringLiteral("已停止：") + counts,
                kMsgKindError);
        return;
    }
    if (loaded < chosen) {
        // A single package refused has said why; a run of several says what came of it.
        if (chosen > 1)
            ShowMsg(verb + QStringLiteral("结束：") + counts, loaded > 0 ? kMsgKindInfo : kMsgKindError);
        return;
    }
    ShowProgress(step_, QStringLiteral("完成"));
    ShowMsg(Upload() ? QStringLiteral("收集完成") : QStringLiteral("恢复成功!"));
}
