// quorvel-mkhelp [folder]: writes what the help shows of the program itself into the help folder
// (default: programdir/Help of the source tree): the pictures pic/*.png of the program's windows,
// taken off screen on a fresh demo program folder; the page of asset classification codes, written
// from the code tables the program loads; and in the sheet guide, between its "generated" marks,
// the items of the declaration sheets and the audit rules, written from the program's own tables.
// The shipped files are its output; run it again after changing a window, a layout, a rule or the
// code tables. The pictures show the program at work as a clerk meets it: the demo and its
// package folder live in a private mount of the run's own (a stick under /media), so that no
// picture shows a temporary or build folder, and the collection lists the packages made for it.
#include "ClerkWindows.h"
#include "app/AboutBox.h"
#include "app/CurrentUnitDialog.h"
#include "app/MainWindow.h"
#include "app/StartupWindow.h"
#include "appcore/Globals.h"
#include "appcore/Settings.h"
#include "appui/HelpFiles.h"
#include "appui/HelpWindow.h"
#include "audit/AuditPasses.h"
#include "audit/BetweenTableRules.h"
#include "audit/InTableRules.h"
#include "db/DBTable.h"
#include "db/RefCaches.h"
#include "exchange/PackageFormat.h"
#include "exchange/PackageWriter.h"
#include "platform/MessageBox.h"
#include "platform/TempFiles.h"
#include "platform/UserSettings.h"
#include "sheets/SheetLayout.h"
#include "units/UnitData.h"
#include "units/UnitGlobals.h"
#include "windows/WindowsRegistry.h"
#include "windows/exchange/FolderLists.h"
#include "windows/exchange/PackageImportWindow.h"

#include <QDate>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QProcess>
#include <QTextEdit>
#include <QTextStream>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// The picture file of each window, by the window's object name.
const std::map<QString, QString>& PictureNames()
{
    static const std::map<QString, QString> names{
        {QStringLiteral("INT_初始化"), QStringLiteral("startup.png")},
        {QStringLiteral("Obj_选新老单位"), QStringLiteral("login.png")},
        {QStringLiteral("Sys_主界面"), QStringLiteral("main.png")},
        {QStringLiteral("Obj_选择单位"), QStringLiteral("unit-picker.png")},
        {QStringLiteral("Rpt_初始"), QStringLiteral("init.png")},
        {QStringLiteral("Rpt_数据录入"), QStringLiteral("data-entry.png")},
        {QStringLiteral("Obj_选择编码表"), QStringLiteral("code-picker.png")},
        {QStringLiteral("Rpt_报表打印"), QStringLiteral("print.png")},
        {QStringLiteral("Excel_导入"), QStringLiteral("excel.png")},
        {QStringLiteral("Report_上报"), QStringLiteral("upload.png")},
        {QStringLiteral("Collect_收集"), QStringLiteral("collect.png")},
        {QStringLiteral("Rpt_备份"), QStringLiteral("backup.png")},
        {QStringLiteral("Rpt_恢复"), QStringLiteral("restore.png")},
        {QStringLiteral("Check_审核"), QStringLiteral("audit.png")},
        {QStringLiteral("Chk_审核结果"), QStringLiteral("audit-result.png")},
        {QStringLiteral("Rpt_报表查询"), QStringLiteral("query.png")},
        {QStringLiteral("Rpt_单位统计查询"), QStringLiteral("unit-status.png")},
        {QStringLiteral("frm_处理方式"), QStringLiteral("limits.png")},
        {QStringLiteral("Sys_关于"), QStringLiteral("about.png")},
        {QStringLiteral("HelpWindow"), QStringLiteral("help.png")},
    };
    return names;
}

bool failed = false;

void Fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    failed = true;
}

void Save(QWidget& w, const QString& folder)
{
    const auto name = PictureNames().find(w.objectName());
    if (name == PictureNames().end()) return Fail(QStringLiteral("no picture name for the window ") + w.objectName());
    if (!w.grab().save(folder + QStringLiteral("/pic/") + name->second))
        Fail(QStringLiteral("cannot write ") + name->second);
}

// Where the run keeps the demo and the clerk's package folder: a private mount that nobody else sees
// and that ends with the run.
const char* const kPrivateMount = "/media";
const QString kDemoFolder = QStringLiteral("/media/quorvel-demo");
const QString kPackageFolder = QStringLiteral("/media/财务/U盘/资产核实");

bool WriteFile(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text, std::strlen(text)) == ssize_t(std::strlen(text));
    return ::close(fd) == 0 && written;
}

// Enters a mount namespace of the run's own and mounts an empty file system on /media there: what
// the run writes there is seen by this process and its children only. An unprivileged user gets
// the namespace through a user namespace in which it is root. Must run before any thread starts.
QString EnterPrivateMount()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return QStringLiteral("no mount namespace: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        const QByteArray uidMap = QByteArray("0 ") + QByteArray::number(uid) + " 1";
        const QByteArray gidMap = QByteArray("0 ") + QByteArray::number(gid) + " 1";
        if (!WriteFile("/proc/self/setgroups", "deny") || !WriteFile("/proc/self/uid_map", uidMap.constData()) ||
            !WriteFile("/proc/self/gid_map", gidMap.constData()))
            return QStringLiteral("no user mapping: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Nothing mounted here reaches the machine's own mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("quorvel-mkhelp", kPrivateMount, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        return QStringLiteral("cannot mount on %1: %2")
            .arg(QLatin1String(kPrivateMount), QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

// A picture must not show where the tool runs: a temporary folder, the build or the source tree.
void CheckShownFolders(const QWidget& w)
{
    QStringList shown{w.windowTitle()};
    for (const QLineEdit* box : w.findChildren<QLineEdit*>()) shown << box->text();
    for (const QLabel* label : w.findChildren<QLabel*>()) shown << label->text();
    for (const QTextEdit* edit : w.findChildren<QTextEdit*>()) shown << edit->toPlainText();
    for (const QListWidget* list : w.findChildren<QListWidget*>())
        for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    for (const QComboBox* combo : w.findChildren<QComboBox*>())
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    const QStringList hidden{QStringLiteral("/tmp"), QDir::tempPath(), QStringLiteral(QUORVEL_SOURCE_DIR),
                             QCoreApplication::applicationDirPath(), kDemoFolder};
    for (const QString& text : shown)
        for (const QString& folder : hidden)
            if (!folder.isEmpty() && text.contains(folder))
                Fail(w.objectName() + QStringLiteral(" shows the folder ") + folder + QStringLiteral(": ") + text);
}

// The collection and the restore at work: their packages listed and the first one previewed.
QListWidgetItem* FirstPackage(const QListWidget& files)
{
    for (int i = 0; i < files.count(); ++i)
        if (files.item(i)->flags() & Qt::ItemIsSelectable) return files.item(i);
    return nullptr;
}

void PreviewFirstPackage(PackageImportWindow& w)
{
    QListWidgetItem* first = FirstPackage(*w.File1());
    if (!first) return Fail(w.objectName() + QStringLiteral(" lists no package"));
    w.File1()->setCurrentItem(first);
    emit w.File1()->itemClicked(first);
}

// Whether a list of the window still says that a folder is being read.
bool Reading(QWidget& w)
{
    const QString reading = FolderLists::Words(FolderContent::State::Reading).front();
    for (QListWidget* list : w.findChildren<QListWidget*>())
        if (!list->findItems(reading, Qt::MatchExactly).isEmpty()) return true;
    return false;
}

// Saves the window as shown, its folders read, into pic/ of the folder.
void Snap(QWidget& w, const QString& folder)
{
    w.show();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    while (Reading(w)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (auto* packages = dynamic_cast<PackageImportWindow*>(&w)) PreviewFirstPackage(*packages);
    CheckShownFolders(w);
    // A file name made of today's date shows an example date, so that the picture stays the same.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    for (QLineEdit* box : w.findChildren<QLineEdit*>())
        if (box->text().contains(today))
            box->setText(QString(box->text()).replace(today, QStringLiteral("2026-06-30")));
    Save(w, folder);
    w.hide();
}

// Every window a clerk opens, on the demo's units: the reporting unit 110100 and above it the
// summary unit 1101.
void TakePictures(const QString& folder)
{
    // Not shown: showing it would start the program.
    StartupWindow startup;
    Save(startup, folder);

    CurrentUnitDialog login;
    Snap(login, folder);

    RememberCurrentUnit(QStringLiteral("110100"));
    if (!SetCurrentUnit(QStringLiteral("110100"))) return Fail(QStringLiteral("no unit 110100"));
    MainWindow main;
    main.resize(1024, 700);
    if (!VisitClerkWindows(main, QStringLiteral("1101"), [&](QWidget& w) { Snap(w, folder); }))
        Fail(QStringLiteral("no unit 1101"));

    // The manual in the help window shows the pictures just taken.
    for (const QString& name : QDir(folder + QStringLiteral("/pic")).entryList(QDir::Files)) {
        const QString shown = HelpPath(QStringLiteral("pic/") + name);
        QFile::remove(shown);
        if (!QFile::copy(folder + QStringLiteral("/pic/") + name, shown)) Fail(QStringLiteral("cannot copy ") + name);
    }
    if (HelpWindow* help = ShowHelp(HelpPath(kUserManual), &main)) {
        help->resize(960, 640);
        Snap(*help, folder);
        help->close();
    }
}

QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

// The asset classification codes: one table of every code with its name, grouped by class.
bool WriteCodePage(const QString& folder)
{
    QString html;
    QTextStream out(&html);
    out << "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>国标分类代码（GB）</title>\n<link rel=\"stylesheet\" type=\"text/css\" "
           "href=\"style.css\">\n</head>\n<body>\n"
           "<h1>国标分类代码（GB）</h1>\n"
           "<p>下表列出本系统使用的资产分类代码及名称，与录入明细表时“资产分类”一栏可选的代码一致。"
           "要找某一代码或名称，请在帮助窗口上方的“查找”框中输入代码或名称中的几个字，按回车键；"
           "再按回车键或“下一个”查找下一处。</p>\n"
           "<p>代码按级次排列：两位数字为大类，其后每增加两位为下一级。明细表中请尽量选用最末一级的代码。</p>\n"
           "<p><a href=\"资产核实用户手册.html\">返回用户手册</a></p>\n";
    QStringList sections;
    if (gCodeInfoTables.Loaded())
        for (int i = gCodeInfoTables.LBound(); i <= gCodeInfoTables.UBound(); ++i) {
            const auto& table = gCodeInfoTables[i];
            if (table->CodeTableType().toString() != QLatin1String("1")) continue;
            const QString id = table->CodeTableID().toString();
            out << "<h2 id=\"" << Escaped(id) << "\">" << Escaped(table->CodeTableName().toString()) << "</h2>\n"
                << "<table class=\"codes\">\n<tr><th>代码</th><th>名称</th><th>级次</th><th>上级代码</th></tr>\n";
            for (int k = gCodeTables.LBound(); k <= gCodeTables.UBound(); ++k) {
                const auto& code = gCodeTables[k];
                if (code->CodeTableID().toString().compare(id, Qt::CaseInsensitive) != 0) continue;
                out << "<tr class=\"grade" << code->Grade() << "\"><td>" << Escaped(code->Code().toString())
                    << "</td><td>" << Escaped(code->Name().toString()) << "</td><td>" << code->Grade() << "</td><td>"
                    << Escaped(code->FatherCode().toString()) << "</td></tr>\n";
            }
            out << "</table>\n";
        }
    out << "</body>\n</html>\n";
    out.flush();
    DurableFile file(folder + QLatin1Char('/') + QStringLiteral("国标分类代码（GB）.html"));
    return file.open(QIODevice::WriteOnly) && file.write(html.toUtf8()) >= 0 && file.Commit().isEmpty();
}

// The rules of one kind as a table: item row, item, column and the rule in words.
QString RuleTable(const std::vector<CheckRule>& rules, int kind)
{
    QString html =
        QStringLiteral("<p><b>%1</b></p>\n<table>\n<tr><th>行次</th><th>项目</th><th>栏次</th><th>规则</th></tr>\n")
            .arg(SBFixSheet::Title(kind));
    for (const CheckRule& r : rules) {
        const QStringList parts = r.finding.split(QLatin1Char('@'));
        const int item = parts.value(0).toInt();
        const int column = parts.value(1).toInt();
        QString words = parts.mid(2).join(QLatin1Char('@'));
        words.remove(QStringLiteral("(^num1)")).remove(QStringLiteral("(^num2)"));
        const QString columnText = column >= 1 && column <= 2 * SBFixSheet::kAmountCount
                                       ? QStringLiteral("%1 %2").arg(column).arg(
                                             SBFixSheet::AmountCaptions()[(column - 1) % SBFixSheet::kAmountCount])
                                       : QString();
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>\n")
                    .arg(item)
                    .arg(Escaped(SBFixSheet::ItemName(kind, item)), Escaped(columnText), Escaped(words.trimmed()));
    }
    return html + QStringLiteral("</table>\n");
}

// The items of a declaration sheet side by side, as on the sheet.
QString ItemTable(int kind)
{
    const int half = SBFixSheet::HalfItems(kind);
    QString html = QStringLiteral("<p><b>%1</b></p>\n<table>\n<tr><th>资产部类项目</th><th>行次</th><th>负债部类项目</"
                                  "th><th>行次</th></tr>\n")
                       .arg(SBFixSheet::Title(kind));
    for (int i = 1; i <= half; ++i) {
        const QString left = SBFixSheet::ItemName(kind, i), right = SBFixSheet::ItemName(kind, i + half);
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>\n")
                    .arg(Escaped(left), left.isEmpty() ? QString() : QString::number(i), Escaped(right),
                         right.isEmpty() ? QString() : QString::number(i + half));
    }
    return html + QStringLiteral("</table>\n");
}

// The sheet guide with its generated parts written anew; the text around them stays as written.
bool WriteSheetGuide(const QString& folder)
{
    QFile in(folder + QStringLiteral("/资产核实编表说明.html"));
    if (!in.open(QIODevice::ReadOnly)) return false;
    QString html = QString::fromUtf8(in.readAll());
    in.close();
    const QString detailColumns = QStringLiteral("<p>%1、%2各有九栏：%3。</p>\n")
                                      .arg(SBFloatSheet::Title(0), SBFloatSheet::Title(1),
                                           SBFloatSheet::ColumnCaptions().join(QStringLiteral("、")));
    const std::pair<QString, QString> parts[] = {
        {QStringLiteral("items"), ItemTable(0) + ItemTable(1)},
        {QStringLiteral("detail"), detailColumns},
        {QStringLiteral("intable"), RuleTable(InTableRules(0), 0) + RuleTable(InTableRules(1), 1)},
        {QStringLiteral("between"),
         RuleTable(BetweenTableRules(0, CurrentDialect()), 0) + RuleTable(BetweenTableRules(1, CurrentDialect()), 1)},
    };
    const QString end = QStringLiteral("<!-- end generated -->");
    for (const auto& [name, text] : parts) {
        const QString start = QStringLiteral("<!-- generated:%1 -->\n").arg(name);
        const qsizetype from = html.indexOf(start);
        const qsizetype to = from < 0 ? -1 : html.indexOf(end, from);
        if (to < 0) return false;
        html.replace(from + start.size(), to - from - start.size(), text);
    }
    DurableFile out(in.fileName());
    return out.open(QIODevice::WriteOnly) && out.write(html.toUtf8()) >= 0 && out.Commit().isEmpty();
}

// The run's folders where they are not in a mount of its own: the demo and the package folder with
// the folders made for it, which nobody else uses.
void RemoveDemoFolders()
{
    QDir(kDemoFolder).removeRecursively();
    QDir(kPackageFolder).removeRecursively();
    for (QString up = QFileInfo(kPackageFolder).path(); up != QLatin1String(kPrivateMount); up = QFileInfo(up).path())
        QDir().rmdir(up);  // only when left empty
}

// What the collection and the restore of the pictures list: the upload and the backup of a
// reporting unit of the demo, in the clerk's package folder.
bool WriteDemoPackages()
{
    const QString code = QStringLiteral("110160");
    const auto unit = GetUnitInfoFromDB(code, false);
    if (!unit) return false;
    PackageSpec spec;
    spec.unit = unit;
    spec.units = {{code, unit->UnitName().toString()}};
    const QString name = unit->UnitName().toString();
    spec.kind = PackageKind::Upload;
    if (!WritePackage(spec, kPackageFolder + QLatin1Char('/') + UploadFileName(name, code, QStringLiteral("行政"), QStringLiteral("事业")), {})
             .isEmpty())
        return false;
    spec.kind = PackageKind::Backup;
    return WritePackage(spec, kPackageFolder + QLatin1Char('/') + BackupFileName(name, code, QDate(2026, 6, 30)), {})
        .isEmpty();
}

}  // namespace

int main(int argc, char** argv)
{
    // Before any thread starts: the namespace is entered by a single-threaded process only.
    const QString privateMount = EnterPrivateMount();
    // Where no namespace can be had, a user who may write there (root) uses the folders themselves,
    // one run at a time, and takes them away afterwards.
    std::unique_ptr<QLockFile> lock;
    if (!privateMount.isEmpty()) {
        if (::access(kPrivateMount, W_OK) != 0) {
            std::fprintf(stderr, "quorvel-mkhelp needs a private mount for its demo: %s\n", qPrintable(privateMount));
            return 1;
        }
        lock = std::make_unique<QLockFile>(QStringLiteral("/tmp/quorvel-mkhelp.lock"));
        if (!lock->tryLock(300000)) {
            std::fprintf(stderr, "another run holds /tmp/quorvel-mkhelp.lock\n");
            return 1;
        }
        RemoveDemoFolders();
    }
    const struct Leave {
        bool shared;
        ~Leave()
        {
            if (shared) RemoveDemoFolders();
        }
    } leave{lock != nullptr};
    // Off screen and in one style and font, so that the pictures are the same on every run; the
    // per-user settings of the run are its own, neither the user's nor those of tests running
    // meanwhile.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(kDemoFolder + QStringLiteral("/config")));
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    const QString folder =
        QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Help"))
            .absolutePath();
    QDir().mkpath(folder + QStringLiteral("/pic"));

    QDir().mkpath(kPackageFolder);
    QProcess demo;
    demo.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-mkdemo"), {kDemoFolder});
    if (!demo.waitForFinished(120000) || demo.exitCode() != 0) {
        std::fprintf(stderr, "the demo program folder could not be made: %s\n",
                     demo.readAllStandardError().constData());
        return 1;
    }
    // Packages and workbooks go to the clerk's package folder, wherever the tool was started: the
    // package windows remember it, and the clerk keeps it as the documents folder, where the Excel
    // export starts.
    SaveUserSetting(QStringLiteral("UPLOAD"), kPackageFolder);
    QFile userDirs(kDemoFolder + QStringLiteral("/config/user-dirs.dirs"));
    if (!userDirs.open(QIODevice::WriteOnly) ||
        userDirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(kPackageFolder).toUtf8()) < 0) {
        std::fprintf(stderr, "the clerk's documents folder could not be set\n");
        return 1;
    }
    userDirs.close();
    QDir::setCurrent(kPackageFolder);

    qputenv("QUORVEL_HOME", kDemoFolder.toLocal8Bit());
    RecordingPresenter messages;  // every box answered with its first button, none shown
    InitParam();
    ReadWindowColours();
    QString refusal;
    if (!gDBTable.OpenDB() || !SyncTblUnit(refusal) || !InitGlobalSysConfig() || !InitReportSet()) {
        std::fprintf(stderr, "the demo database could not be read: %s\n",
                     qPrintable(refusal.isEmpty() ? gErrMsg : refusal));
        return 1;
    }
    RegisterSheetWindows();
    RegisterAuditPasses();

    if (!WriteCodePage(folder)) Fail(QStringLiteral("cannot write the code page"));
    if (!WriteSheetGuide(folder)) Fail(QStringLiteral("cannot write the sheet guide's generated parts"));
    if (!WriteDemoPackages()) Fail(QStringLiteral("cannot write the demo's packages"));
    TakePictures(folder);
    gDBTable.CloseDB();
    return failed ? 1 : 0;
}
