#include "upgrade/UpgradeRun.h"

#include "platform/MessageBox.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"
#include "platform/SingleInstance.h"
#include "platform/UserSettings.h"
#include "upgrade/UpgradeDatabases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

namespace {

const QString kTitleError = QStringLiteral("错误提示");
const QString kTitleNote = QStringLiteral("提示");
const QString kProgramName = QStringLiteral("Lumbrix -Quorvel");
const QString kIllegal = QStringLiteral("补丁升级出现非法错误，请联系开发单位！");
const QString kReadOnlyHint =
    QStringLiteral("请保证Lumbrix报表系统的安装文件夹属性不是只读的，以确保升级程序拥有向文件夹内复制文件的权限.");

// A step that cannot go on: its text is what the user is told after the status line.
struct StepFailure : std::runtime_error {
    StepFailure(QString text, bool permission) : std::runtime_error("upgrade step"), text(std::move(text)), permission(permission) {}
    QString text;
    bool permission;
};

// The first eight characters of a version as a whole number; false when they are not one.
bool VersionNumber(const QString& v, qint64& n)
{
    bool ok = false;
    n = v.left(8).toLongLong(&ok);
    return ok;
}

// A file marked read-only is not replaced, whoever runs the upgrade (root included), as on the
// installations' own file systems.
bool MarkedReadOnly(const QString& path)
{
    return QFileInfo::exists(path) && !(QFile::permissions(path) & QFile::WriteOwner);
}

// Copies one file over the target through a temporary file beside it, so that a failure never
// leaves a half-written program file.
void CopyOver(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) throw StepFailure(from + QStringLiteral(": ") + in.errorString(), false);
    QSaveFile out(to);
    if (MarkedReadOnly(to)) throw StepFailure(to, true);
    if (!out.open(QIODevice::WriteOnly)) throw StepFailure(to + QStringLiteral(": ") + out.errorString(), true);
    out.write(in.readAll());
    if (!out.commit()) throw StepFailure(to + QStringLiteral(": ") + out.errorString(), true);
}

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

bool MainProgramRunning(const QString& installFolder)
{
    QLockFile probe(SingleInstanceLockPath(installFolder));
    probe.setStaleLockTime(0);
    if (!probe.tryLock(0)) return probe.error() == QLockFile::LockFailedError;
    probe.unlock();
    return false;
}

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
    QSaveFile out(desktop);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(DesktopEntry(exe, installFolder).toUtf8());
    if (!out.commit()) return false;
    QFile::setPermissions(desktop, QFile::permissions(desktop) | QFile::ExeOwner);
    const QString menu = QFileInfo(folders.userMenu).isDir() ? folders.userMenu : folders.sharedMenu;
    if (menu.isEmpty() || !QFileInfo(menu).isDir()) return true;
    const QString copy = menu + QStringLiteral("/Quorvel.desktop");
    if (QFileInfo::exists(copy)) return true;
    return QFile::copy(desktop, copy);
}

bool UpgradeRun::CheckVersionOrder() const
{
    if (previous_.isEmpty()) return true;
    if (installed_.isEmpty()) return false;
    qint64 p = 0, i = 0, r = 0;
    const bool numbers = VersionNumber(version_, p) & VersionNumber(installed_, i) & VersionNumber(previous_, r);
    return numbers && r <= i && i <= p;
}

bool UpgradeRun::CopyStep(int value, const QString& status, const QString& from, const QString& to, bool optional)
{
    status_ = status;
    view_.SetStep(value, status);
    const QString source = ResolvePath(package_ + from);
    if (optional && !QFileInfo(source).isDir()) return true;
    const QString target = ResolvePath(install_ + to);
    if (!QFileInfo(target).isDir()) throw StepFailure(QStringLiteral("找不到文件夹") + target, false);
    const QFileInfoList files = QDir(source).entryInfoList(QDir::Files | QDir::Hidden);
    if (files.isEmpty()) throw StepFailure(QStringLiteral("文件夹中没有文件：") + source, false);
    for (const QFileInfo& f : files) CopyOver(f.filePath(), target + QLatin1Char('/') + f.fileName());
    return true;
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

    if (!CheckVersionOrder()) {
        ShowMessageBox(QStringLiteral("请按升级包版本顺序依次升级！"), kMsgExclamation, kTitleError);
        return false;
    }
    // A package without its program folder would record a version it never applied.
    if (!QFileInfo(ResolvePath(package_ + QStringLiteral("/sp/rpt"))).isDir()) {
        ShowMessageBox(QStringLiteral("升级包中没有程序文件夹sp\\rpt，不能升级！"), kMsgExclamation, kTitleError);
        return false;
    }
    install_ = GetUserSetting(QStringLiteral("AppPath")).toString();
    if (install_.isEmpty()) {
        ShowMessageBox(QStringLiteral("您还未运行过") + kProgramName + QStringLiteral("主程序，请先运行一次主程序！"), kMsgExclamation,
                       kTitleError);
        return false;
    }
    if (MainProgramRunning(install_)) {
        ShowMessageBox(kProgramName + QStringLiteral(" 主程序正在运行中，请先关闭主程序！"), kMsgExclamation, kTitleError);
        return false;
    }

    bool success = true;
    try {
        CopyStep(8, QStringLiteral("正在升级Quorvel--主文件..."), QStringLiteral("/sp/rpt"), QString(), false);
        CopyStep(9, QStringLiteral("正在升级Quorvel--系统控件..."), QStringLiteral("/sp/rpt/Cell"), QStringLiteral("/Cell"), true);
        CopyStep(10, QStringLiteral("正在升级Quorvel--表样格式文件..."), QStringLiteral("/sp/rpt/ReportCell"), QStringLiteral("/ReportCell"), true);
        CopyStep(11, QStringLiteral("正在升级Quorvel--配置文件..."), QStringLiteral("/sp/rpt/InI"), QStringLiteral("/InI"), true);
        CopyStep(12, QStringLiteral("正在升级Quorvel--脚本文件..."), QStringLiteral("/sp/Rpt/script/Rpt"), QStringLiteral("/script/Rpt"), true);
        CopyStep(13, QStringLiteral("正在升级Quorvel--资源文件..."), QStringLiteral("/sp/Rpt/Pic"), QStringLiteral("/Pic"), true);
        CopyStep(14, QStringLiteral("正在升级Quorvel--基础库文件..."), QStringLiteral("/sp/Rpt/db"), QStringLiteral("/db"), true);
        const struct {
            int value;
            QString script, module;
        } scripts[] = {{15, QStringLiteral("/sp/card/UpgradeSql.sql"), QStringLiteral("card")},
                       {16, QStringLiteral("/sp/rpt/UpgradeSql.sql"), QStringLiteral("rpt")}};
        for (const auto& s : scripts) {
            status_ = QStringLiteral("正在升级Quorvel--数据库...");
            view_.SetStep(s.value, status_);
            const QString file = ResolvePath(package_ + s.script);
            if (!QFileInfo(file).isFile()) continue;
            QString error;
            const UpgradeSqlResult r = UpgradeSql(install_, s.module, file, dbInfo_, error);
            if (r == UpgradeSqlResult::Failed) throw StepFailure(error, false);
            if (r == UpgradeSqlResult::ScriptFailed) {
                // A script that stopped leaves its databases half upgraded: the version is not recorded.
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
            QFile f(path);
            if (MarkedReadOnly(path) || !f.remove()) throw StepFailure(path, true);
        }
    } catch (const StepFailure& f) {
        Fail(f.permission ? kReadOnlyHint : f.text);
        return false;
    }

    view_.SetStep(kMaxProgress, status_);
    if (success && !version_.isEmpty()) SaveUserSetting(QStringLiteral("UpgradeVersion"), version_);
    CreateShortCutAndMemu(install_, shortcuts_);
    const QString outcome = success ? QStringLiteral("补丁升级成功！") : QStringLiteral("补丁升级失败！");
    ShowMessageBox(outcome, kMsgInformation, kTitleNote);
    view_.SetStep(kMaxProgress, success ? QStringLiteral("补丁升级成功!") : QStringLiteral("补丁升级失败!"));
    return success;
}
