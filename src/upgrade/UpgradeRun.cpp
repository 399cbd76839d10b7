#include "upgrade/UpgradeRun.h"

#include "platform/FileProblem.h"
#include "platform/MessageBox.h"
#include "platform/OwnedLock.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"
#include "platform/PathLinks.h"
#include "platform/SingleInstance.h"
#include "platform/TempFiles.h"
#include "platform/UserSettings.h"
#include "upgrade/UpgradeDatabases.h"
#include "upgradecore/UpgradeJournal.h"
#include "upgradecore/UpgradeScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

namespace {

const QString kTitleError = QStringLiteral("错误提示");
const QString kTitleNote = QStringLiteral("提示");
const QString kProgramName = QStringLiteral("Lumbrix -Quorvel");
const QString kIllegal = QStringLiteral("补丁升级出现非法错误，请联系开发单位！");
const QString kRunning = kProgramName + QStringLiteral(" 主程序正在运行中，请先关闭主程序！");
const QString kReadOnlyHint =
    QStringLiteral("请保证Lumbrix报表系统的安装文件夹属性不是只读的，以确保升级程序拥有向文件夹内复制文件的权限.");

// A step that cannot go on: its text is what the user is told after the status line.
struct StepFailure : std::runtime_error {
    StepFailure(QString text, bool permission) : std::runtime_error("upgrade step"), text(std::move(text)), permission(permission) {}
    QString text;
    bool permission;
};

// A file marked read-only is not replaced, whoever runs the upgrade (root included), as on the
// installations' own file systems. A link is replaced, never the file it leads to.
bool MarkedReadOnly(const QString& path)
{
    return !QFileInfo(path).isSymLink() && QFileInfo::exists(path) && !(QFile::permissions(path) & QFile::WriteOwner);
}

// Whether the folder, through whatever links, lies inside the installation, the only place the run writes.
bool InsideInstallation(const QString& folder, const QString& installFolder)
{
    const QString install = WhereWritten(installFolder), where = WhereWritten(folder);
    return !install.isEmpty() && (where == install || where.startsWith(install + QLatin1Char('/')));
}

// Copies one file to its staged name beside the target, on disk before the journal moves on.
// Whatever held the staged name goes first, so that a link there is never written through. It takes
// the permissions of the file it replaces, so an executable stays one.
void Stage(const QString& from, const QString& target, const QString& staged)
{
    QString error;
    if (!RemoveUpgradeLeftover(staged, error)) throw StepFailure(error, false);
    int err = 0;
    if (QString why = CopyDurably(from, staged, &err); !why.isEmpty())
        throw StepFailure(why, err == EACCES || err == EPERM || err == EROFS);
    struct stat st;
    if (::stat(QFile::encodeName(target).constData(), &st) == 0 &&
        ::chmod(QFile::encodeName(staged).constData(), st.st_mode & 07777) != 0)
        throw StepFailure(staged + QStringLiteral(": ") + SystemErrorText(errno), false);
}

// The first link on the way from the package folder to the path, or directly inside it when it is a
// folder the run copies from: the run never follows one. Empty when there is none.
QString LinkInPackage(const QString& package, const QString& path, bool copiedFolder)
{
    const QString base = ResolvePath(package), resolved = ResolvePath(package + path);
    QString at = base;
    for (const QString& part : resolved.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        const QFileInfo info(at);
        if (info.isSymLink()) return at;
        if (!info.exists()) return QString();
    }
    if (!copiedFolder) return QString();
    for (const QFileInfo& entry :
         QDir(resolved).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (entry.isSymLink()) return entry.filePath();
    return QString();
}

// The folders of the package copied into the installation, in the order of the run's steps.
struct CopyStep {
    int value;
    const char16_t* status;
    const char16_t* from;
    const char16_t* to;
    bool optional;
};
constexpr CopyStep kCopySteps[] = {
    {8, u"正在升级Quorvel--主文件...", u"/sp/rpt", kUpgradeFolders[0], false},
    {9, u"正在升级Quorvel--系统控件...", u"/sp/rpt/Cell", kUpgradeFolders[1], true},
    {10, u"正在升级Quorvel--表样格式文件...", u"/sp/rpt/ReportCell", kUpgradeFolders[2], true},
    {11, u"正在升级Quorvel--配置文件...", u"/sp/rpt/InI", kUpgradeFolders[3], true},
    {12, u"正在升级Quorvel--脚本文件...", u"/sp/Rpt/script/Rpt", kUpgradeFolders[4], true},
    {13, u"正在升级Quorvel--资源文件...", u"/sp/Rpt/Pic", kUpgradeFolders[5], true},
    {14, u"正在升级Quorvel--基础库文件...", u"/sp/Rpt/db", kUpgradeFolders[6], true},
};
static_assert(std::size(kCopySteps) == std::size(kUpgradeFolders));
const QString kScripts[] = {QStringLiteral("/sp/card/UpgradeSql.sql"), QStringLiteral("/sp/rpt/UpgradeSql.sql")};

QString DesktopEntry(const QString& exe, const QString& installFolder)
{
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Quorvel\nExec=\"") + exe + QStringLiteral("\"\nPath=") +
           installFolder + QStringLiteral("\nIcon=") + exe + QStringLiteral("\nTerminal=false\n");
}

}  // namespace

QString GetConfigValue(const QString& file, const QString& section, const QString& key)
{
    QString value;
    if (ReadProfileString(file, section, key, QString(), value, 2048) == 0) return QStringLiteral("none");
    return value.trimmed();
}

bool MainProgramRunning(const QString& installFolder) { return OwnedLockHeld(SingleInstanceLockPath(installFolder)); }

ShortcutFolders ShortcutFolders::OfThisUser()
{
    ShortcutFolders f;
    f.desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    f.userMenu = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    f.sharedMenu = all.size() > 1 ? all.last() : QString();
    return f;
}

bool CreateShortCutAndMemu(const QString& installFolder, const ShortcutFolders& folders)
{
    const QString desktop = folders.desktop + QStringLiteral("/Quorvel.desktop");
    if (QFileInfo::exists(desktop)) return true;
    const QString exe = installFolder + QStringLiteral("/Quorvel");
    DurableFile out(desktop);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(DesktopEntry(exe, installFolder).toUtf8());
    if (!out.Commit().isEmpty()) return false;
    QFile::setPermissions(desktop, QFile::permissions(desktop) | QFile::ExeOwner);
    const QString menu = QFileInfo(folders.userMenu).isDir() ? folders.userMenu : folders.sharedMenu;
    if (menu.isEmpty() || !QFileInfo(menu).isDir()) return true;
    const QString copy = menu + QStringLiteral("/Quorvel.desktop");
    if (QFileInfo::exists(copy)) return true;
    return CopyDurably(desktop, copy).isEmpty();
}

UpgradeRun::Order UpgradeRun::CheckVersionOrder(QString& error) const
{
    if (previous_.isEmpty()) return Order::Passes;
    if (installed_.isEmpty()) return Order::Refused;
    UpgradeVersionKey p, i, r;
    const std::pair<const QString*, UpgradeVersionKey*> numbers[] = {
        {&version_, &p}, {&installed_, &i}, {&previous_, &r}};
    for (const auto& [text, key] : numbers) {
        if (!ReadUpgradeVersion(*text, *key)) {
            error = QStringLiteral("版本号不是数字：") + *text;
            return Order::NotANumber;
        }
    }
    // The required version names a day; the package must not be older than what is installed.
    return r.day <= i.day && i <= p ? Order::Passes : Order::Refused;
}

QString UpgradeRun::PackageLink() const
{
    for (const CopyStep& step : kCopySteps)
        if (QString link = LinkInPackage(package_, QString::fromUtf16(step.from), true); !link.isEmpty()) return link;
    for (const QString& script : kScripts)
        if (QString link = LinkInPackage(package_, script, false); !link.isEmpty()) return link;
    return QString();
}

void UpgradeRun::StageStep(int value, const QString& status, const QString& from, const QString& to, bool optional,
                           UpgradeJournal& journal)
{
    status_ = status;
    view_.SetStep(value, status);
    const QString source = ResolvePath(package_ + from);
    if (optional && !QFileInfo(source).isDir()) return;
    const QString target = ResolvePath(install_ + to);
    if (!QFileInfo(target).isDir()) throw StepFailure(QStringLiteral("找不到文件夹") + target, false);
    if (!InsideInstallation(target, install_))
        throw StepFailure(QStringLiteral("文件夹") + target + QStringLiteral("链接到安装文件夹以外，升级程序不能在那里写入"), false);
    const QFileInfoList files = QDir(source).entryInfoList(QDir::Files | QDir::Hidden);
    if (files.isEmpty()) throw StepFailure(QStringLiteral("文件夹中没有文件：") + source, false);
    QStringList targets;
    QString error;
    for (const QFileInfo& f : files) {
        targets << target + QLatin1Char('/') + f.fileName();
        if (MarkedReadOnly(targets.back())) throw StepFailure(targets.back(), true);
        if (!journal.AddFile(targets.back(), error)) throw StepFailure(error, false);
    }
    // The journal names the staged files before they exist, so that an interruption leaves none unknown.
    if (!journal.Save(UpgradeJournal::Phase::Staging, error)) throw StepFailure(error, false);
    for (qsizetype i = 0; i < files.size(); ++i) Stage(files[i].filePath(), targets[i], UpgradeJournal::StagedName(targets[i]));
}

bool UpgradeRun::SettleEarlierRun()
{
    overDamaged_ = false;
    const QString install = GetUserSetting(QStringLiteral("AppPath")).toString();
    if (install.isEmpty()) return true;
    // Held before the main program is looked for: the main program, starting meanwhile, finds it
    // and neither touches the journal nor runs on the files being replaced.
    LockProblem lockProblem = LockProblem::None;
    lock_ = TakeOwnedLock(UpgradeLockPath(install), &lockProblem);
    if (lockProblem == LockProblem::Held) {
        ShowMessageBox(QStringLiteral("升级程序已经在运行中！"), kMsgExclamation, kTitleError);
        return false;
    }
    if (lockProblem == LockProblem::NoLocking) {
        ShowMessageBox(NoFileLockingText(install) + QStringLiteral("后再升级！"), kMsgExclamation, kTitleError);
        return false;
    }
    // Settling a journal changes the files the main program runs on; without one it only removes
    // what killed copies left, which nothing running uses.
    if (UpgradeJournal(install).Pending() && MainProgramRunning(install)) {
        ShowMessageBox(kRunning, kMsgExclamation, kTitleError);
        return false;
    }
    QString error;
    // A journal past reading is replaced by this run's own once it passes the order check.
    const Settled settled = SettleInterruptedUpgrade(install, error, steps_);
    if (settled == Settled::Failed) {
        Unfinished(error);
        return false;
    }
    if (settled == Settled::NotUndone) {
        NotUndone(error);
        return false;
    }
    overDamaged_ = settled == Settled::RunAgain;
    installed_ = GetUserSetting(QStringLiteral("UpgradeVersion")).toString();
    return true;
}

void UpgradeRun::Unfinished(const QString& problem)
{
    ShowMessageBox(QStringLiteral("升级没有完成：") + problem + QStringLiteral("，然后再次运行升级程序完成升级。"),
                   kMsgExclamation, kTitleError);
}

void UpgradeRun::NotUndone(const QString& problem)
{
    ShowMessageBox(QStringLiteral("升级没有完成，也没有撤销：") + problem +
                       QStringLiteral("，然后再次运行升级程序或启动本系统，未完成的升级会随之撤销。"),
                   kMsgExclamation, kTitleError);
}

void UpgradeRun::Fail(const QString& errorText)
{
    ShowMessageBox(status_ + kIllegal + dbInfo_ + kReportBreak + errorText, kMsgInformation,
                   kTitleNote + kReportBreak + QLatin1Char(' ') + dbInfo_);
}

bool UpgradeRun::Run()
{
    const QString versionFile = ResolvePath(package_ + QStringLiteral("/Version.ini"));
    auto readVersion = [&](const QString& section) {
        const QString v = GetConfigValue(versionFile, section, QStringLiteral("Version"));
        return v == QLatin1String("none") ? QString() : v;
    };
    version_ = readVersion(QStringLiteral("V"));
    previous_ = readVersion(QStringLiteral("PreviousV"));
    installed_ = GetUserSetting(QStringLiteral("UpgradeVersion")).toString();
    view_.SetCaption(QStringLiteral("补丁  ") + version_);
    dbInfo_.clear();

    QString question = QStringLiteral("升级之前请确认本机安装Lumbrix系统，\r\n是否开始升级Quorvel补丁");
    if (!version_.isEmpty()) question += QLatin1Char('[') + version_ + QStringLiteral("]？");
    if (ShowMessageBox(question, kMsgQuestion | kMsgYesNo, QStringLiteral("询问")) != kAnswerYes) return false;

    // A run cut short is settled first: it may change the installed version.
    if (!SettleEarlierRun()) return false;

    QString orderError;
    switch (CheckVersionOrder(orderError)) {
    case Order::Passes: break;
    case Order::Refused: ShowMessageBox(QStringLiteral("请按升级包版本顺序依次升级！"), kMsgExclamation, kTitleError); return false;
    case Order::NotANumber: Fail(orderError); return false;
    }
    // A package without its program folder would record a version it never applied.
    if (!QFileInfo(ResolvePath(package_ + QStringLiteral("/sp/rpt"))).isDir()) {
        ShowMessageBox(QStringLiteral("升级包中没有程序文件夹sp\\rpt，不能升级！"), kMsgExclamation, kTitleError);
        return false;
    }
    // A link in the package could bring in any file of the machine: refused before anything is written.
    if (const QString link = PackageLink(); !link.isEmpty()) {
        ShowMessageBox(QStringLiteral("升级包中的“") + link +
                           QStringLiteral("”是一个链接，升级程序不复制链接，请使用完整的升级包！"),
                       kMsgExclamation, kTitleError);
        return false;
    }
    install_ = GetUserSetting(QStringLiteral("AppPath")).toString();
    if (install_.isEmpty()) {
        ShowMessageBox(QStringLiteral("您还未运行过") + kProgramName + QStringLiteral("主程序，请先运行一次主程序！"), kMsgExclamation,
                       kTitleError);
        return false;
    }
    if (MainProgramRunning(install_)) {
        ShowMessageBox(kRunning, kMsgExclamation, kTitleError);
        return false;
    }

    // The scripts are read and split before anything is written: one that cannot be is refused with
    // no statement run and the journal as it was.
    struct DatabaseStep {
        int value;
        QString module;
        std::optional<UpgradeScript> script;  // none when the package has no such script
    } databaseSteps[] = {{15, QStringLiteral("card"), {}}, {16, QStringLiteral("rpt"), {}}};
    for (size_t i = 0; i < std::size(databaseSteps); ++i) {
        UpgradeScript script{ResolvePath(package_ + kScripts[i]), version_, {}, {}};
        if (!QFileInfo(script.file).isFile()) continue;
        if (QString error; !script.Read(error)) {
            status_ = QStringLiteral("正在升级Quorvel--数据库...");
            view_.SetStep(databaseSteps[i].value, status_);
            Fail(error);
            return false;
        }
        databaseSteps[i].script = std::move(script);
    }

    bool success = true;
    UpgradeJournal journal(install_, steps_);
    journal.Begin(version_, overDamaged_);
    try {
        LocalDatabases local;
        for (const CopyStep& step : kCopySteps)
            StageStep(step.value, QString::fromUtf16(step.status), QString::fromUtf16(step.from),
                      QString::fromUtf16(step.to), step.optional, journal);
        for (const DatabaseStep& s : databaseSteps) {
            status_ = QStringLiteral("正在升级Quorvel--数据库...");
            view_.SetStep(s.value, status_);
            if (!s.script) continue;
            QString error;
            const UpgradeSqlResult r = UpgradeSql(install_, s.module, *s.script, local, dbInfo_, error);
            if (r == UpgradeSqlResult::Failed) throw StepFailure(error, false);
            if (r == UpgradeSqlResult::ScriptFailed) {
                // A script that stopped: the local databases are rolled back and no file is put in place.
                ShowMessageBox(status_ + kIllegal + kReportBreak, kMsgInformation,
                               kTitleNote + kReportBreak + QLatin1Char(' ') + dbInfo_);
                success = false;
            }
        }
        status_ = QStringLiteral("正在升级Quorvel--删除临时文件...");
        view_.SetStep(17, status_);
        for (const QString& name : {QStringLiteral("main_access.ini"), QStringLiteral("main_sqlserver.ini"), QStringLiteral("main_oracle.ini")}) {
            const QString path = ResolvePath(install_ + QLatin1Char('/') + name);
            if (!QFileInfo::exists(path)) continue;
            if (MarkedReadOnly(path)) throw StepFailure(path, true);
            journal.AddRemoval(path);
        }
        if (success) {
            QString error;
            for (const LocalScript& r : local.Changed()) journal.AddLocalScript(r);
            // The decision, before the first commit: from here the run is completed, never undone.
            if (!journal.Save(UpgradeJournal::Phase::Databases, error)) throw StepFailure(error, false);
            if (!local.CommitAll(steps_, error) || !journal.Complete(error)) throw StepFailure(error, false);
        } else if (QString error; !journal.Undo(error)) {
            NotUndone(error);
        }
    } catch (const StepFailure& f) {
        // Past the decision the next start completes the run; before it nothing has changed.
        if (journal.Decided()) {
            Unfinished(f.text);
            return false;
        }
        QString undoError;
        const bool undone = journal.Undo(undoError);
        Fail(f.permission ? kReadOnlyHint : f.text);
        if (!undone) NotUndone(undoError);
        return false;
    }

    view_.SetStep(kMaxProgress, status_);
    CreateShortCutAndMemu(install_, shortcuts_);
    const QString outcome = success ? QStringLiteral("补丁升级成功！") : QStringLiteral("补丁升级失败！");
    ShowMessageBox(outcome, kMsgInformation, kTitleNote);
    view_.SetStep(kMaxProgress, success ? QStringLiteral("补丁升级成功!") : QStringLiteral("补丁升级失败!"));
    return success;
}
