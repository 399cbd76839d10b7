// An upgrade without a window, for tests that stop it at any moment.
//   upgrade_child run <package> <desktop folder> <menu folder> [all] [stop <n> | hold <n>]
//     the upgrade run, answering Yes to every question, or, with "all", No to "only the current
//     database?" so that every listed database takes the script;
//   upgrade_child settle <installation folder> [stop <n>]
//     what the main program does at its start with a run that was cut short.
// It writes "moment <step>" before each step that changes the installation for good. "stop <n>"
// kills the process itself (SIGKILL) there at the n-th; "hold <n>" waits there for a line on its
// input. A child that ran to its end writes "done". The exit code is 0 when the run was applied
// whole, or settled.
#include "platform/MessageBox.h"
#include "upgrade/UpgradeRun.h"
#include "upgradecore/UpgradeJournal.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>

namespace {

class NoView : public UpgradeView {
public:
    void SetCaption(const QString&) override {}
    void SetStep(int, const QString&) override {}
};

class Answers : public MessagePresenter {
public:
    explicit Answers(bool allDatabases) : allDatabases_(allDatabases) { SetMessagePresenter(this); }
    ~Answers() override { SetMessagePresenter(nullptr); }
    int Present(const MessageRecord& box) override
    {
        return allDatabases_ && box.text.startsWith(QStringLiteral("是否只升级当前")) ? kAnswerNo : kAnswerYes;
    }

private:
    bool allDatabases_;
};

void Print(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    // The per-user settings of the test that started it (same home folder, test mode).
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    auto option = [&](const char* name) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args[at + 1].toInt() : 0;
    };
    const int stop = option("stop"), hold = option("hold");
    int moments = 0;
    const auto steps = [&](const QString& step) {
        Print(QStringLiteral("moment ") + step);
        ++moments;
        if (moments == stop) std::raise(SIGKILL);
        if (moments == hold) {
            char line[16];
            if (!std::fgets(line, sizeof line, stdin)) std::raise(SIGKILL);
        }
    };
    Answers answers(args.contains(QStringLiteral("all")));

    bool ok = false;
    if (args.size() >= 5 && args[1] == QLatin1String("run")) {
        NoView view;
        UpgradeRun run(args[2], view, {args[3], args[4], QString()}, steps);
        Print(QStringLiteral("run"));
        ok = run.Run();
    } else if (args.size() >= 3 && args[1] == QLatin1String("settle")) {
        QString refusal;
        ok = SettleUpgradeAtStart(args[2], refusal, steps);
        if (!ok) std::fputs(refusal.toUtf8().constData(), stderr);
    } else {
        return 2;
    }
    Print(QStringLiteral("done"));
    return ok ? 0 : 1;
}
