// The upgrade run without a window, answering Yes to every question, for tests that kill it at
// any moment. Arguments: the package folder, the desktop folder, the menu folder. It writes "run"
// on its output as the run starts; its exit code is 0 when the upgrade was applied whole.
#include "platform/MessageBox.h"
#include "upgrade/UpgradeRun.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <cstdio>

namespace {
class NoView : public UpgradeView {
public:
    void SetCaption(const QString&) override {}
    void SetStep(int, const QString&) override {}
};
}  // namespace

int main(int argc, char** argv)
{
    // The per-user settings of the test that started it (same home folder, test mode).
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) return 2;
    RecordingPresenter answersYes;
    NoView view;
    UpgradeRun run(args[1], view, {args[2], args[3], QString()});
    std::fputs("run\n", stdout);
    std::fflush(stdout);
    return run.Run() ? 0 : 1;
}
