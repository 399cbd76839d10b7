#pragma once
#include "platform/OwnedLock.h"
#include "upgradecore/UpgradeJournal.h"

#include <QString>
#include <memory>

// What the run needs of its window: the caption, the status line with the progress bar (maximum 17),
// which the window repaints before the step's work starts.
class UpgradeView {
public:
    virtual ~UpgradeView() = default;
    virtual void SetCaption(const QString& caption) = 0;
    virtual void SetStep(int value, const QString& status) = 0;
};

// Where the shortcuts go: the desktop folder, the user's applications menu folder and, when that
// is missing, the menu folder shared by all users.
struct ShortcutFolders {
    QString desktop;
    QString userMenu;
    QString sharedMenu;
    // The folders of this machine's user.
    static ShortcutFolders OfThisUser();
};

// Writes the desktop shortcut Quorvel.desktop to the executable in installFolder when there is none
// yet, and then copies it into the menu folder when that exists and has no copy. False when writing
// failed; nothing is reported.
bool CreateShortCutAndMemu(const QString& installFolder, const ShortcutFolders& folders);

// Applies the upgrade package in packageFolder to the installation named by the per-user setting
// "AppPath": asks, settles a run that was cut short, checks the version order, that the package
// holds no link and that the program is not running, stages the package's files, runs its scripts on the listed databases, and only when
// they all succeeded puts the files in place, deletes the old settings files and records the version
// in "UpgradeVersion"; then writes the shortcuts. Every message goes through the message seam.
// Returns true when the upgrade was applied whole. steps is told of each step that changes the
// installation for good, before it.
class UpgradeRun {
public:
    UpgradeRun(QString packageFolder, UpgradeView& view, ShortcutFolders shortcuts, UpgradeSteps steps = {})
        : package_(std::move(packageFolder)), view_(view), shortcuts_(std::move(shortcuts)), steps_(std::move(steps))
    {
    }
    bool Run();

    static constexpr int kMaxProgress = 17;

private:
    enum class Order { Passes, Refused, NotANumber };
    Order CheckVersionOrder(QString& error) const;
    // Takes the installation's upgrade lock, then finishes or undoes a run that was cut short; false
    // when this run must not go on.
    bool SettleEarlierRun();
    // The first link among the package's folders and files that the run copies or reads; empty when
    // there is none.
    QString PackageLink() const;
    // Stages the files of one package folder beside their targets in the installation.
    void StageStep(int value, const QString& status, const QString& from, const QString& to, bool optional,
                   UpgradeJournal& journal);
    void Fail(const QString& errorText);
    // A run past its decision that could not be completed: the cause and what to do, once.
    void Unfinished(const QString& problem);
    // A run before its decision whose undo failed: what is left and what to do.
    void NotUndone(const QString& problem);

    QString package_;
    UpgradeView& view_;
    ShortcutFolders shortcuts_;
    UpgradeSteps steps_;
    QString version_, previous_, installed_, install_, status_, dbInfo_;
    // The earlier run's journal could not be read and that run had changed the installation.
    bool overDamaged_ = false;
    // Held on the installation for the whole run.
    std::unique_ptr<OwnedLock> lock_;
};

// "none" when the key has no value, else the value trimmed of spaces: the version file's reader.
QString GetConfigValue(const QString& file, const QString& section, const QString& key);

// Whether the main program runs on the installation: it holds the installation's single-instance lock.
bool MainProgramRunning(const QString& installFolder);
