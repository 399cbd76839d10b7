/*
 * Checks the help from both ends: that the program opens the right page in its help window, and
 * that the shipped pages agree with the program they describe. The window tests run on a copy of
 * the help in the test's program folder, so they can delete or rename pages freely. The page tests
 * read the shipped files directly and pull captions, messages, links and code rows out of the HTML
 * with regular expressions. These are then compared with live windows, source text, the code
 * tables and the output of the quorvel-mkhelp tool.
 */
#include "NamedControl.h"
#include "ClerkWindows.h"
#include "DemoProgramFixture.h"
#include "WindowPicture.h"
#include "app/CurrentUnitDialog.h"
#include "app/MainWindow.h"
#include "app/StartupWindow.h"
#include "appcore/Globals.h"
#include "appcore/Settings.h"
#include "appui/HelpFiles.h"
#include "appui/HelpWindow.h"
#include "audit/AuditPasses.h"
#include "db/RefCaches.h"
#include "units/UnitGlobals.h"
#include "windows/WindowsRegistry.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>
#include <map>
#include <vector>

namespace {

const QString kShippedHelp = QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Help");
const QString kCodePage = QStringLiteral("国标分类代码（GB）.html");
const QString kSheetGuide = QStringLiteral("资产核实编表说明.html");
const QStringList kPages{QStringLiteral("资产核实用户手册.html"), kSheetGuide, kCodePage,
                         QStringLiteral("资产核实操作流程.html")};

// A file that cannot be opened gives an empty text, just like an empty file, so the tests that
// build on a page also assert that they found something in it.
QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The main window on the demo's reporting unit, in a program folder holding the shipped help.
class HelpTest : public DemoProgramTest {
protected:
    // Copies the whole shipped help tree into the test's program folder. A failed copy is a fatal
    // failure in SetUp, after which googletest does not run the test body.
    void SetUp() override
    {
        DemoProgramTest::SetUp();
        QDirIterator it(kShippedHelp, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            // The path below the shipped folder is kept: "pic/a.png" there becomes
            // "Help/pic/a.png" in the program folder, so relative links between the pages still
            // hold.
            const QString to = PathIn(QStringLiteral("Help/") + QDir(kShippedHelp).relativeFilePath(from));
            // QFile::copy creates no folders, so the target's folder has to be there first; mkpath
            // also succeeds when it already exists.
            QDir().mkpath(QFileInfo(to).absolutePath());
            ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
        }
    }
};

// The same main window serves all four items, so a count of one after the second, third and fourth
// shows that the open help window is reused and not joined by another.
TEST_F(HelpTest, F1ToF4OpenTheHelpWindowOnTheirFile)
{
    const struct {
        const char* item;
        Qt::Key key;
        const char* file;
        const char* title;
    } cases[] = {{"mnuHelpSub1", Qt::Key_F1, "资产核实用户手册.html", "帮助 - 资产核实用户手册"},
                 {"mnuHelpSub2", Qt::Key_F2, "资产核实编表说明.html", "帮助 - 资产核实编表说明"},
                 {"mnuHelpSub3", Qt::Key_F3, "国标分类代码（GB）.html", "帮助 - 国标分类代码（GB）"},
                 {"mnuHelpSub4", Qt::Key_F4, "资产核实操作流程.html", "帮助 - 资产核实操作流程"}};
    MainWindow main;
    for (const auto& c : cases) {
        QAction* item = main.Item(QLatin1String(c.item));
        // The key is checked as the item's shortcut and the item is then triggered directly, so no
        // key event has to reach the window.
        EXPECT_EQ(item->shortcut(), QKeySequence(c.key)) << c.item;
        item->trigger();
        // One help window, showing the item's file with its headings as contents.
        const auto windows = main.findChildren<HelpWindow*>();
        ASSERT_EQ(windows.size(), 1) << c.item;
        HelpWindow& help = *windows.front();
        EXPECT_TRUE(help.isVisible());
        EXPECT_EQ(help.File(), PathIn(QStringLiteral("Help/") + QString::fromUtf8(c.file))) << c.item;
        EXPECT_EQ(help.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_GT(help.Contents()->topLevelItemCount(), 0) << c.item;
    }
    EXPECT_TRUE(messages.boxes.empty());

    // The picture of the user manual as a clerk opens it.
    main.Item(QStringLiteral("mnuHelpSub1"))->trigger();
    HelpWindow* help = main.findChild<HelpWindow*>();
    ASSERT_NE(help, nullptr);
    SavePicture(*help, QStringLiteral("help-window.png"), QSize(960, 640));
    help->close();
}

TEST_F(HelpTest, AMissingHelpFileIsNamedInAMessage)
{
    // Only the copy in the test's program folder goes; the shipped page stays for the tests that
    // read it.
    ASSERT_TRUE(QFile::remove(PathIn(QStringLiteral("Help/") + kCodePage)));
    MainWindow main;
    main.Item(QStringLiteral("mnuHelpSub3"))->trigger();
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().kind, "error");
    EXPECT_TRUE(messages.Last().text.contains(QDir::toNativeSeparators(PathIn(QStringLiteral("Help/") + kCodePage))))
        << messages.Last().text.toStdString();
    // After a failed opening no empty help window may be left behind.
    EXPECT_EQ(main.findChild<HelpWindow*>(), nullptr);
}

TEST_F(HelpTest, F1InAnyWindowOpensTheUserManualAboveIt)
{
    // The start-up makes the user manual the program's help file when it is there.
    const QString manual = PathIn(QStringLiteral("Help/") + kUserManual);
    ASSERT_TRUE(QFile::rename(manual, manual + QStringLiteral(".away")));
    {
        // Making the window is enough to set gHelpFile. The block ends its life before the manual
        // is renamed back and the second start-up looks for it.
        StartupWindow startup;
    }
    EXPECT_EQ(gHelpFile, "");
    ASSERT_TRUE(QFile::rename(manual + QStringLiteral(".away"), manual));
    {
        StartupWindow startup;
    }
    EXPECT_EQ(gHelpFile, manual);
    // A static initialiser runs once in a process, so running this test again in the same process
    // does not install the context help a second time.
    static const bool installed = [] {
        InstallContextHelp();
        return true;
    }();
    ASSERT_TRUE(installed);
    QDialog dialog;
    auto* box = new QLineEdit(&dialog);
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // sendEvent delivers the key at once, without an event loop and without the dialog being
    // shown. The help window is then looked for among the dialog's children, as it must belong to
    // the window F1 was pressed in.
    QApplication::sendEvent(box, &f1);
    HelpWindow* help = dialog.findChild<HelpWindow*>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->File(), PathIn(QStringLiteral("Help/") + kUserManual));
    // F1 in the help window keeps that window.
    help->Open(HelpPath(kSheetGuide));
    QKeyEvent again(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(help->FindBox(), &again);
    // Objects given to deleteLater go only when their deferred deletion is processed, and no event
    // loop runs here. Without this call a window replaced by a new one would still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(dialog.findChildren<HelpWindow*>().size(), 1);
    EXPECT_EQ(dialog.findChild<HelpWindow*>(), help);
    EXPECT_EQ(help->File(), PathIn(QStringLiteral("Help/") + kUserManual));
    // Other keys, and F1 with a modifier, are the window's own.
    help->close();
    // The closed help window must really be gone, or the search below would find it and blame the
    // Shift+F1 that follows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QKeyEvent shiftF1(QEvent::KeyPress, Qt::Key_F1, Qt::ShiftModifier);
    QApplication::sendEvent(box, &shiftF1);
    EXPECT_EQ(dialog.findChild<HelpWindow*>(), nullptr);
    // gHelpFile is shared by the whole process, so the manual's path in this test's folder must
    // not stay in it.
    gHelpFile.clear();
}

TEST_F(HelpTest, ContentsFindAndHistoryMoveThroughThePages)
{
    // The help window works by itself here, with no main window and no parent.
    HelpWindow help;
    ASSERT_TRUE(help.Open(HelpPath(kUserManual)));
    QTextBrowser& page = *help.Browser();

    // The contents follow the headings; a click goes to its heading.
    ASSERT_EQ(help.Contents()->topLevelItemCount(), 1);
    QTreeWidgetItem* manual = help.Contents()->topLevelItem(0);
    EXPECT_EQ(manual->text(0), "资产核实用户手册");
    ASSERT_GT(manual->childCount(), 10);
    // Children count from 0, so child 12 is the thirteenth chapter.
    QTreeWidgetItem* audit = manual->child(12);
    EXPECT_EQ(audit->text(0), "十三、数据审核");
    // Emitting the tree's own signal stands for the click, which spares the test from working out
    // where the entry is drawn.
    emit help.Contents()->itemClicked(audit, 0);
    EXPECT_EQ(page.textCursor().block().text(), "十三、数据审核");

    ASSERT_TRUE(help.Find(QStringLiteral("与清查单位同步")));
    const int first = page.textCursor().position();
    // Counts the further places until the search is back at the first. With three places the calls
    // land on the second, the third and the first again, leaving hops at 2. The limit of 50 ends a
    // search that never returns.
    int hops = 0;
    while (help.Find(QStringLiteral("与清查单位同步")) && page.textCursor().position() != first && hops < 50) ++hops;
    EXPECT_GT(hops, 0);  // several places, and back to the first after the last
    // Also fails when the loop ended at its limit or on a failed search, since the cursor then
    // stands elsewhere.
    EXPECT_EQ(page.textCursor().position(), first);
    // Backwards from the first place goes round to the last.
    EXPECT_TRUE(help.Find(QStringLiteral("与清查单位同步"), true));
    EXPECT_GT(page.textCursor().position(), first);

    EXPECT_FALSE(help.Find(QStringLiteral("没有这句话")));
    EXPECT_EQ(help.FindState()->text(), " 本页找不到“没有这句话”");

    // A link to another file, followed as a click resolves it, and back and forward again.
    page.setSource(page.source().resolved(QUrl(QStringLiteral("资产核实编表说明.html#rules"))));
    // The anchor "#rules" is not part of what File() returns; it gives the page's path alone.
    EXPECT_EQ(help.File(), HelpPath(kSheetGuide));
    EXPECT_EQ(help.windowTitle(), "帮助 - 资产核实编表说明");
    page.backward();
    EXPECT_EQ(help.File(), HelpPath(kUserManual));
    page.forward();
    EXPECT_EQ(help.File(), HelpPath(kSheetGuide));
    // A page that cannot be opened returns false and leaves the current page in place.
    EXPECT_FALSE(help.Open(HelpPath(QStringLiteral("无此文件.html"))));
    EXPECT_EQ(help.File(), HelpPath(kSheetGuide));
}

TEST_F(HelpTest, ToolbarShowsOnlyTheButtonsThatDoSomething)
{
    // An action's isVisible() does not depend on the window being on the screen, so the main
    // window is never shown.
    MainWindow main;
    for (const char* key : {"InitData", "AddData", "First", "Gather", "checkdata", "Exit"})
        EXPECT_TRUE(Named<QAction>(main, QLatin1String(key))->isVisible()) << key;
    for (const char* key : {"ColBaseTable", "FormBaseTable", "Collect"})
        EXPECT_FALSE(Named<QAction>(main, QLatin1String(key))->isVisible()) << key;
}

// A caption as the help writes it: without its access key ("确定(&O)", "&Q") and without the dots
// or colon after it ("浏览(&B)..", "单位：").
QString Plain(QString caption)
{
    // The patterns are applied in a fixed order. The bracketed key goes first, because removing
    // the bare "&" before it would leave "(O)" in the caption. "&File..." has no bracketed key,
    // loses its "&" and then its dots, and ends as "File".
    static const QRegularExpression key(QStringLiteral("\\(&.\\)")), tail(QStringLiteral("[.…:：]+$"));
    return caption.remove(key).remove(QLatin1Char('&')).remove(tail).trimmed();
}

// Every caption a window shows: its buttons, labels, frames, tabs, list entries, menus and menu items.
QSet<QString> Captions(const QWidget& w)
{
    // findChildren goes down through all levels and takes hidden widgets too, so a caption counts
    // even when its control is not visible at the moment.
    QSet<QString> captions;
    for (const auto* b : w.findChildren<QAbstractButton*>()) captions << Plain(b->text());
    for (const auto* l : w.findChildren<QLabel*>()) captions << Plain(l->text());
    for (const auto* g : w.findChildren<QGroupBox*>()) captions << Plain(g->title());
    // A QTabWidget holds its captions in an inner QTabBar, which this search finds as well.
    for (const auto* t : w.findChildren<QTabBar*>())
        for (int i = 0; i < t->count(); ++i) captions << Plain(t->tabText(i));
    for (const auto* c : w.findChildren<QComboBox*>())
        for (int i = 0; i < c->count(); ++i) captions << Plain(c->itemText(i));
    for (const auto* m : w.findChildren<QMenu*>()) captions << Plain(m->title());
    for (const auto* a : w.findChildren<QAction*>()) captions << Plain(a->text());
    return captions;
}

// The pages mark what they name of the program: <span data-ui="窗口">名称</span> a control, menu or
// menu item of the window with that caption (主界面 the main window), <span class="msg">…</span>
// a message, "……" standing for the part that varies.
struct Named {
    // The page is kept for the failure texts. The window stays empty for a quoted message, which
    // names none.
    QString page, window, name;
};
// Collects the marks of one kind from the pages in kPages, in page order and with repeats. The
// pattern must have either two groups, window and name, or one group, the name alone.
std::vector<Named> NamedInHelp(const QRegularExpression& mark)
{
    std::vector<Named> named;
    for (const QString& page : kPages)
        for (auto m = mark.globalMatch(ReadText(kShippedHelp + QLatin1Char('/') + page)); m.hasNext();) {
            const auto match = m.next();
            // The number of groups decides which kind this is. A data-ui mark reports 2 as its
            // last group, giving window and name; a message mark reports 1, so the window stays
            // empty and the name is group 1.
            const bool window = match.lastCapturedIndex() > 1;
            named.push_back({page, window ? match.captured(1) : QString(), match.captured(window ? 2 : 1)});
        }
    return named;
}

class HelpNamesTest : public HelpTest {
protected:
    void SetUp() override
    {
        HelpTest::SetUp();
        // Comes after the base SetUp, which provides the program folder and database this loading
        // works on.
        StartWindows();
    }
};

TEST_F(HelpNamesTest, EveryControlTheHelpNamesIsInTheWindowItNames)
{
    // The windows as a clerk meets them on the demo units, as the help pictures them.
    std::map<QString, QSet<QString>> windows;
    // Captions are gathered under the window's title, and repeated visits add to the same set, so
    // a caption shown in only one state of a window still counts. The main window goes by the
    // fixed name the pages use for it, not by its title.
    const auto seen = [&](QWidget& w) {
        const QString name = qobject_cast<MainWindow*>(&w) ? QStringLiteral("主界面") : w.windowTitle();
        windows[name] += Captions(w);
    };
    CurrentUnitDialog login;
    seen(login);
    HelpWindow help;
    seen(help);
    {
        MainWindow main;
        ASSERT_TRUE(VisitClerkWindows(main, QStringLiteral("1101"), seen));
    }
    // Makes the unit the fixture starts with current again, whichever one the visit ended on.
    MakeCurrent(QStringLiteral("110100"));

    // The texts are compared as they stand in the HTML, without decoding entities, and a name ends
    // at the next "<". A marked caption must therefore be plain text with no tags inside it.
    const auto named = NamedInHelp(QRegularExpression(QStringLiteral("<span data-ui=\"([^\"]+)\">([^<]+)</span>")));
    // Without this, a change in how the pages write their marks would leave nothing to check and
    // the test would still pass.
    EXPECT_FALSE(named.empty());
    for (const Named& n : named) {
        const auto window = windows.find(n.window);
        // Fatal, because the next line reads through the iterator, which must not be the end of
        // the map.
        ASSERT_NE(window, windows.end()) << n.page.toStdString() << ": no window " << n.window.toStdString();
        EXPECT_TRUE(window->second.contains(n.name))
            << n.page.toStdString() << ": " << n.window.toStdString() << " has no " << n.name.toStdString();
    }
}

TEST(HelpFiles, EveryMessageTheHelpQuotesIsOneTheProgramShows)
{
    // The whole source below src is joined into one text and searched. A quoted piece must
    // therefore stand there unbroken: a message split over two string literals would not be found.
    QString program;
    QDirIterator it(QStringLiteral(QUORVEL_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) program += ReadText(it.next());
    // Each fixed piece of a message is looked for by itself. "单位……不存在" is split into "单位" and
    // "不存在", and the order or distance of the two in the source does not matter.
    const auto named = NamedInHelp(QRegularExpression(QStringLiteral("<span class=\"msg\">([^<]+)</span>")));
    EXPECT_FALSE(named.empty());
    for (const Named& n : named)
        for (const QString& part : n.name.split(QStringLiteral("……"), Qt::SkipEmptyParts))
            EXPECT_TRUE(program.contains(part)) << n.page.toStdString() << ": " << part.toStdString();
}

TEST(HelpFiles, EveryPictureAndLinkResolves)
{
    // Takes links and pictures alike; the first alternative is not captured, so group 1 is the
    // target.
    const QRegularExpression reference(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    const QRegularExpression anchor(QStringLiteral("id=\"([^\"]*)\""));
    int references = 0;
    for (const QString& file : kPages) {
        const QString text = ReadText(kShippedHelp + QLatin1Char('/') + file);
        ASSERT_FALSE(text.isEmpty()) << file.toStdString();
        for (auto m = reference.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            ++references;
            // "a.html#rules" splits into the path "a.html" and the id "rules". "#rules" has an
            // empty path and means the page itself, and "pic/a.png" has an empty id, so only the
            // file is checked.
            const QString path = target.section(QLatin1Char('#'), 0, 0);
            const QString id = target.section(QLatin1Char('#'), 1);
            const QString targetFile = path.isEmpty() ? file : path;
            // Every target is looked up as a file under the shipped help, so the pages may refer
            // only to files that ship with them.
            EXPECT_TRUE(QFileInfo(kShippedHelp + QLatin1Char('/') + targetFile).isFile())
                << file.toStdString() << ": " << target.toStdString();
            if (targetFile.endsWith(QLatin1String(".png"))) {
                // Loading the picture shows that it can be decoded, which its mere presence does
                // not.
                EXPECT_FALSE(QImage(kShippedHelp + QLatin1Char('/') + targetFile).isNull()) << target.toStdString();
            }
            if (!id.isEmpty()) {
                QStringList ids;
                for (auto a = anchor.globalMatch(ReadText(kShippedHelp + QLatin1Char('/') + targetFile)); a.hasNext();)
                    ids << a.next().captured(1);
                EXPECT_TRUE(ids.contains(id)) << file.toStdString() << ": " << target.toStdString();
            }
        }
    }
    EXPECT_GT(references, 40);  // the manual's pictures and the cross links were all read
}

// Reads the shipped page directly and compares it with the database, so it needs neither the
// copied help nor the main window.
class HelpCodePageTest : public DemoDatabaseTest {};

TEST_F(HelpCodePageTest, TheCodeListIsTheAssetClassCodeTables)
{
    // Must succeed before the code caches are read below.
    ASSERT_TRUE(InitReportSet());
    QStringList expected;
    for (int i = gCodeInfoTables.LBound(); i <= gCodeInfoTables.UBound(); ++i) {
        // Only code tables of type "1" belong on the page. Their codes are collected table by
        // table in the order of the caches, and the page has to follow that order.
        if (gCodeInfoTables[i]->CodeTableType().toString() != QLatin1String("1")) continue;
        const QString id = gCodeInfoTables[i]->CodeTableID().toString();
        for (int k = gCodeTables.LBound(); k <= gCodeTables.UBound(); ++k) {
            if (gCodeTables[k]->CodeTableID().toString() != id) continue;
            expected << gCodeTables[k]->Code().toString() + QLatin1Char(' ') + gCodeTables[k]->Name().toString();
        }
    }
    // Guards against two nearly empty lists that happen to agree.
    ASSERT_GT(expected.size(), 30);
    QStringList listed;
    // Matches a row by its grade class and takes its first two cells, code and name. Anything
    // after the second cell is ignored.
    const QRegularExpression row(QStringLiteral("<tr class=\"grade\\d+\"><td>([^<]*)</td><td>([^<]*)</td>"));
    for (auto m = row.globalMatch(ReadText(kShippedHelp + QLatin1Char('/') + kCodePage)); m.hasNext();) {
        const auto r = m.next();
        listed << r.captured(1) + QLatin1Char(' ') + r.captured(2);
    }
    // Compared as lists, so order and repeats count as well as content.
    EXPECT_EQ(listed, expected);
}

// Differences of anti-aliased edges between two renderings are tolerated: a pixel counts as
// different beyond 32 in a channel, and up to one in a thousand may.
bool SamePicture(const QImage& a, const QImage& b, QString& why)
{
    // The sizes must agree before the pixel loop, which reads both pictures at the same
    // coordinates.
    if (a.size() != b.size()) {
        why = QStringLiteral("size %1x%2, shipped %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
        return false;
    }
    // One common format lets the channels be compared whatever format each picture was loaded in.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    qint64 different = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            // Red 100 against 132 is a difference of 32 and still passes; 133 makes the pixel
            // different. One channel beyond the limit is enough.
            if (qAbs(qRed(p) - qRed(q)) > 32 || qAbs(qGreen(p) - qGreen(q)) > 32 || qAbs(qBlue(p) - qBlue(q)) > 32)
                ++different;
        }
    why = QStringLiteral("%1 pixels differ").arg(different);
    // A 960 by 640 picture has 614400 pixels, so 614 may differ and 615 may not. Multiplying in 64
    // bits keeps the comparison exact, without rounding or overflow.
    return different * 1000 <= qint64(x.width()) * x.height();
}

// The tool fails when a window it pictures shows a temporary, build or source folder, or when the
// collection or the restore lists no package to preview.
TEST(HelpFiles, ShippedPicturesAndGeneratedPagesAreWhatTheToolWrites)
{
    QTemporaryDir out;
    // The sheet guide is put into the output folder before the tool starts. The code page is not,
    // so that one can only come from the tool.
    ASSERT_TRUE(
        QFile::copy(kShippedHelp + QLatin1Char('/') + kSheetGuide, out.path() + QLatin1Char('/') + kSheetGuide));
    QProcess tool;
    tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-mkhelp"), {out.path()});
    // Waits without a time limit; the call also returns false when the tool could not be started.
    ASSERT_TRUE(tool.waitForFinished(-1));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    for (const QString& page : {kCodePage, kSheetGuide})
        EXPECT_EQ(ReadText(out.path() + QLatin1Char('/') + page), ReadText(kShippedHelp + QLatin1Char('/') + page))
            << page.toStdString() << " differs: run quorvel-mkhelp";
    const QStringList made = QDir(out.path() + QStringLiteral("/pic")).entryList(QDir::Files, QDir::Name);
    // Comparing the sorted names finds both a picture the tool no longer makes and one that is not
    // shipped yet.
    EXPECT_EQ(made, QDir(kShippedHelp + QStringLiteral("/pic")).entryList(QDir::Files, QDir::Name));
    // Two empty folders would pass the comparison above.
    EXPECT_FALSE(made.isEmpty());
    for (const QString& name : made) {
        QString why;
        EXPECT_TRUE(SamePicture(QImage(out.path() + QStringLiteral("/pic/") + name),
                                QImage(kShippedHelp + QStringLiteral("/pic/") + name), why))
            << name.toStdString() << ": " << why.toStdString() << "; run quorvel-mkhelp";
    }
}

}  // namespace
