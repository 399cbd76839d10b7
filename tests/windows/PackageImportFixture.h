#pragma once
// The fixture of collection and restore as the windows run them, shared by the suites of the
// packages taken in and of the window that lists them.
#include "NamedControl.h"
#include "ChildProcess.h"
#include "DeadShare.h"
#include "Liveness.h"
#include "ExchangeFixture.h"
#include "RecordingMeter.h"
#include "WaitFor.h"
#include "WithoutFileOverride.h"
#include "LocalCauses.h"
#include "appui/WindowRegistry.h"
#include "platform/AnsiText.h"
#include "platform/TempFiles.h"
#include "platform/UserSettings.h"
#include "units/UnitGlobals.h"
#include "windows/WindowsRegistry.h"
#include "windows/exchange/PackageExport.h"
#include "windows/exchange/PackageImportWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QScrollBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <tuple>


namespace {

const QString kReading = QStringLiteral("正在读取…");
const QString kUnreachable = QStringLiteral("文件夹不能访问");

inline QStringList Texts(const QListWidget& list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i) texts << list.item(i)->text();
    return texts;
}

// Lets the window's folder listing answer: its file list no longer says it is reading.
inline void WaitForListing(const PackageImportWindow& window)
{
    WaitFor("the package list to be read", [&] { return !Texts(*window.File1()).contains(kReading); });
}

// Lets a listing that answers after its limit passed (the lists said the folder cannot be
// accessed meanwhile) bring the entry into the list.
inline void WaitForEntry(const QListWidget& list, const QString& entry)
{
    WaitFor("the entry " + entry.toStdString() + " in the list",
            [&] { return !list.findItems(entry, Qt::MatchExactly).isEmpty(); });
}

// A double-click on the item, as the window system delivers it: press, release, double-click, release.
inline void DoubleClick(QListWidget& list, QListWidgetItem& item)
{
    const QPointF at = list.visualItemRect(&item).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, at, list.viewport()->mapToGlobal(at), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &event);
    }
}

// The threads of this process.
inline int Threads() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

}  // namespace


// Collection and restore as the windows run them: packages of a folder taken in one by one, each
// checked whole, refused with its reason or loaded in one transaction, and the messages after.
class PackageImportTest : public ExchangeTest {
protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        SaveUserSetting(QStringLiteral("UPLOAD"), QVariant());
        QDir().mkpath(Inbox());
    }
    void TearDown() override
    {
        SaveUserSetting(QStringLiteral("UPLOAD"), QVariant());
        ExchangeTest::TearDown();
    }

    QString Inbox() const { return PathIn(QStringLiteral("inbox")); }

    // Writes a package of the unit into the inbox under the name.
    QString Write(PackageKind kind, const QString& code, const QString& name, const QString& rptType = QString())
    {
        PackageSpec spec = Spec(kind, code);
        spec.rptType = rptType;
        const QString path = Inbox() + QLatin1Char('/') + name;
        EXPECT_EQ(WritePackage(spec, path, {}), QString());
        return path;
    }

    // Makes a second database the program's, as at the supervising unit: the same units, flags
    // set, other figures for 110100, and 1101 current.
    void UseSupervisorDatabase()
    {
        CreateDatabase(QStringLiteral("Supervisor"));
        LoadDemoDatabase();
        FillUnitsFromInventory();
        Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=1, SCHECKFLAG=1, UNITFLAG=0"));
        Exec(QStringLiteral("INSERT INTO TBLASDE VALUES ('110100',0,'9',1,1,1,1,1,1,1,1,1)"));
        Detail(7, QStringLiteral("110100"), 1, QStringLiteral("旧的"), QStringLiteral("0"));
        MakeCurrent(QStringLiteral("1101"));
        messages.Clear();
    }

    std::unique_ptr<PackageImport> Import(PackageKind kind, ProgressMeter* meter = nullptr,
                                          qint64 byteLimit = kMaxPackageBytes)
    {
        const auto step = [this](const QString& text) {
            if (!text.isEmpty()) steps << text;
        };
        auto import = std::make_unique<PackageImport>(kind, step, meter, byteLimit);
        import->SetFolder(Inbox());
        return import;
    }

    static QStringList Flags() { return Rows(QStringLiteral("SELECT UNITID,UNITFLAG,XCHECKFLAG,SCHECKFLAG FROM TBLUNIT ORDER BY UNITID")); }
    static QStringList State() { return Declarations() + Details() + Flags(); }
    bool HeaderLeft() const { return QFile::exists(PackageImport::Scratch() + QStringLiteral("/TAVO.inf")); }

    QStringList steps;
};

