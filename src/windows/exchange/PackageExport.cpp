/*
 * Prepares and writes an upload or backup package for one unit. Until the run, the setters keep
 * filePath_ in step with the unit and the chosen kinds. Run then validates the input, checks the
 * audit flags for an upload, collects the sub-units and passes on to ExportData, which readies the
 * folder, settles overwriting and writes the package. The first step that refuses or fails ends
 * the run with false.
 */
#include "windows/exchange/PackageExport.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "db/DBTable.h"
#include "audit/AuditFlags.h"
#include "exchange/ExchangePaths.h"
#include "platform/Clock.h"
#include "platform/TempFiles.h"
#include "units/NewUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScopedValueRollback>

namespace {

// Whether a file can be written into the folder; tried under a name of its own, so that no
// file of the user is touched.
// The upload gate: the chosen unit's own flag of every chosen kind is set and not 0.
// Whether the unit passed the audit of the kinds; none when a read failed, which the read told.
std::optional<bool> Audited(const QString& unitId, const QString& rptType)
{
    // An empty rptType asks for both kinds, while "1" skips kind 0 and reads only the flag of kind
    // 1. One missing or zero flag is enough for false; a failed read gives no answer at all, so
    // that it is not taken for a failed audit.
    for (qint16 kind : {0, 1}) {
        if (!rptType.isEmpty() && rptType.toInt() != kind) continue;
        bool failed = false;
        QString why;
        const std::optional<int> flag = ReadUnitCheckFlag(unitId, kind, &failed, &why);
        TellFailure(why);
        if (failed) return std::nullopt;
        if (!flag || *flag == 0) return false;
    }
    return true;
}

// Proves by doing: a file is created, written and removed again. A folder that lets files be made
// but not deleted counts as not writable too.
bool TestWrite(const QString& folder)
{
    const TempClaim claim(folder);  // under a temporary name that the next write removes after a kill
    if (!claim.IsValid()) return false;
    QFile probe(claim.Path(QStringLiteral(".txt")));
    if (!probe.open(QIODevice::WriteOnly)) return false;
    // All six bytes must be accepted, and flush pushes them out of Qt's buffer, so that a write
    // error shows here and not after the answer has been given.
    const bool written = probe.write("temp\r\n") == 6 && probe.flush();
    probe.close();
    return written && probe.remove();
}

}  // namespace

PackageExport::PackageExport(PackageKind kind, std::shared_ptr<const CNewUnit> unit, Hooks hooks)
    : kind_(kind), unit_(std::move(unit)), hooks_(std::move(hooks))
{
    // The unit is used straight away, so it must not be null.
    unitName_ = unit_->UnitName().toString();
    filePath_ = JoinPath(RememberedPackageFolder(), DefaultName());
}

QString PackageExport::RptType() const
{
    // Both kinds give an empty string, 行政 alone "0". With neither the result is "1", but for an
    // upload CheckValid refuses that choice before the type is used.
    if (xz_ && sy_) return QString();
    return xz_ ? QStringLiteral("0") : QStringLiteral("1");
}

QString PackageExport::DefaultName() const
{
    const QString name = unit_->UnitName().toString(), code = unit_->UnitID().toString();
    // A backup's name carries today's date, an upload's the words of the chosen kinds, which is
    // why changing a kind has to rebuild the name.
    if (!Upload()) return BackupFileName(name, code, CurrentDateTime().date());
    return UploadFileName(name, code, xz_ ? QStringLiteral("行政") : QString(), sy_ ? QStringLiteral("事业") : QString());
}

// Only the folder part survives; a file name typed by the user is replaced by the default one.
void PackageExport::RebuildName() { filePath_ = FolderPart(filePath_) + DefaultName(); }

void PackageExport::SetXZ(bool on)
{
    xz_ = on;
    RebuildName();
}

void PackageExport::SetSY(bool on)
{
    sy_ = on;
    RebuildName();
}

void PackageExport::ChooseUnit(const QString& code, const QString& name)
{
    // An empty code means no unit was chosen and leaves the unit alone; the name is rebuilt in
    // either case.
    if (!code.isEmpty()) {
        QString why;
        if (CNewUnitDao::Ptr unit = GetUnitInfo(code, true, &why)) unit_ = unit;
        TellFailure(why);
        unitName_ = name;
    }
    RebuildName();
}

QString PackageExport::BrowseFolder() const
{
    const QString shown = GetPath(filePath_);
    return shown.isEmpty() ? QDir::homePath() : QDir::cleanPath(QFileInfo(shown).absoluteFilePath());
}

QString PackageExport::BrowseName() const { return filePath_.mid(FolderPart(filePath_).size()); }

void PackageExport::TakeBrowsed(const QString& chosen)
{
    // Nothing chosen leaves the path untouched.
    if (chosen.isEmpty()) return;
    const QFileInfo info(chosen);
    if (info.isDir()) {
        // A chosen folder replaces only the folder, and the file name already entered is kept.
        const QString name = BrowseName();
        filePath_ = JoinPath(chosen, name.isEmpty() ? DefaultName() : name);
        return;
    }
    const QString ext = PackageExtension(kind_);
    // Only the part after the last dot counts, in either case of letters. If the extension were
    // abc, list.ABC would stay as it is and list.old would become list.old.abc.
    filePath_ = info.suffix().compare(ext, Qt::CaseInsensitive) == 0 ? chosen : chosen + QLatin1Char('.') + ext;
}

bool PackageExport::CheckValid()
{
    const QString ext = PackageExtension(kind_);
    // Returns false so that each check can tell the user and leave in one statement. The focus
    // moves only when the path is what needs correcting.
    auto refuse = [&](const QString& text, bool focus) {
        ShowMsg(text, kMsgKindError);
        if (focus && hooks_.focusPath) hooks_.focusPath();
        return false;
    };
    if (filePath_.isEmpty()) return refuse(QStringLiteral("请输入文件名"), true);
    if (QFileInfo(filePath_).suffix().compare(ext, Qt::CaseInsensitive) != 0)
        return refuse(QStringLiteral("文件名后缀应为.") + ext, true);
    if (Upload() && !xz_ && !sy_) return refuse(QStringLiteral("请选择上报文件内容:行政;事业"), false);
    return true;
}

bool PackageExport::Run()
{
    // Message boxes let events through, so a second click can arrive during a run. It is turned
    // away before the guard below exists, and so cannot empty the bar of the run under way.
    if (running_) return false;
    const QScopedValueRollback<bool> running(running_, true);
    // Whatever road ends the run (a refusal, 否, a failure, the success box closed), the bar is
    // empty afterwards.
    const auto emptyBar = qScopeGuard([this] {
        if (hooks_.meter) hooks_.meter->SetValue(hooks_.meter->Minimum());
    });
    // The last run's "完成" and full bar belong to its package: a run that writes none (refused,
    // or 否 to replacing a file) must not show them as its own.
    ShowProgress(hooks_.step, QString());
    const MeterSpan bar = MeterSpan::Whole(hooks_.meter);

    if (!CheckValid()) return false;
    const QString code = unit_->UnitID().toString();
    if (Upload()) {
        const std::optional<bool> audited = Audited(code, RptType());
        // No answer means that a read failed and has been told, so the audit message is kept for
        // units that really did not pass.
        if (!audited) return false;
        if (!*audited) {
            ShowMsg(QStringLiteral("审核不通过,请填报正确后重新上报!"));
            return false;
        }
    }
    // The list is a member and would otherwise carry over the units of an earlier run.
    subUnits_.clear();
    QString why;
    if (!GetSubUnit(subUnits_, code, 99, QStringLiteral("0"), &why)) {
        if (!why.isEmpty()) ShowReadFailure(why);
        return false;
    }
    return ExportData(bar);
}

bool PackageExport::ExportData(const MeterSpan& bar)
{
    const QString path = QFileInfo(filePath_).absoluteFilePath();
    const QString folder = GetPath(path);
    const bool folderExists = QFileInfo(folder.isEmpty() ? QStringLiteral("/") : folder).isDir();
    // Tried before the overwrite question, so the user is not asked about a file that could not be
    // written anyway.
    if (folderExists && !TestWrite(folder)) {
        ShowMsg(QStringLiteral("磁盘已保护"), kMsgKindError);
        return false;
    }
    if (!folderExists) {
        CreateFolder(folder);
        if (!QFileInfo(folder).isDir()) return false;  // CreateFolder has said why
    }
    if (QFileInfo::exists(path)) {
        if (ShowMsg(QStringLiteral("文件") + path + QStringLiteral("已经存在，是否覆盖？"), kMsgKindYesNo,
                    kMsgDefaultButton2) != kAnswerYes) {
            if (hooks_.focusPath) hooks_.focusPath();
            return false;
        }
        // The test above proved only that the folder takes new files; an existing file can still
        // be read-only.
        if (!(QFile::permissions(path) & QFileDevice::WriteOwner)) {
            ShowMsg(QStringLiteral("只读文件不能覆盖"), kMsgKindError);
            return false;
        }
    }

    PackageSpec spec;
    spec.kind = kind_;
    spec.unit = unit_;
    spec.units = subUnits_;
    spec.rptType = RptType();
    spec.handlingList = HandlingList(unitHandles_, departmentHandles_);
    // An empty string means success, anything else is the reason shown to the user.
    const QString error = WritePackage(spec, path, {hooks_.step, bar});
    const QString word = Upload() ? QStringLiteral("上报") : QStringLiteral("备份");
    if (!error.isEmpty()) {
        // Cleared first, so that the last step's text does not stay beside the failure message.
        ShowProgress(hooks_.step, QString());
        ShowMsg(word + QStringLiteral("失败：") + error, kMsgKindError);
        return false;
    }
    ShowProgress(hooks_.step, QStringLiteral("完成"));
    ShowMsg(word + QStringLiteral("完成!"));
    if (hooks_.focusCancel) hooks_.focusCancel();
    // The folder is remembered only after a package was written there, and the constructor
    // proposes it next time. Failing to save it is told but leaves the export a success.
    TellUnsavedSetting(QStringLiteral("文件夹“") + folder + QStringLiteral("”"), RememberPackageFolder(folder));
    return true;
}
