#pragma once
#include "upgradecore/UpgradeScript.h"

#include <QSqlError>
#include <QString>
#include <QStringList>
#include <compare>
#include <functional>
#include <vector>

// The record of an upgrade run in progress, kept in the installation folder, by which the next start
// of the upgrade program or of the main program finishes or undoes a run that was cut short (a kill,
// a power cut), so that the installation is always wholly old or wholly new.
//
// The run stages every new file beside its target under a temporary name and lets the databases take
// their scripts, the local ones inside open transactions. Once every script ran, the journal records
// the decision, and only then do the local databases commit: from there on the run is completed,
// never undone. The files go in place only when every database has its script, and the version is
// recorded after them.
// Told before each step of a run that changes the installation, the journal or a database for
// good, with a short description of the step ("replace " + file, "journal committed" ...): whoever
// runs the upgrade may note each step or stop there.
using UpgradeSteps = std::function<void(const QString& step)>;

class UpgradeJournal {
public:
    explicit UpgradeJournal(QString installFolder, UpgradeSteps steps = {});

    // Whether the installation holds the journal of an unfinished run; Load reads it, false with the
    // reason when it cannot.
    bool Pending() const;
    bool Load(QString& error);
    const QString& File() const { return path_; }

    // Starts the journal of a run that applies `version`. overDamaged: the installation holds an
    // earlier run's journal that could not be read, and that run had changed the installation; its
    // replaced files stay, and until this run's decision an undo keeps the journal, so that what is on
    // disk always says the installation is partly new.
    void Begin(const QString& version, bool overDamaged = false);
    // Names a file the run puts in place; it is staged under StagedName(target). False with what
    // is left and what to do when a kept file of a run whose journal is gone cannot be removed.
    bool AddFile(const QString& target, QString& error);
    // Names a file the run removes when it puts the new files in place.
    void AddRemoval(const QString& path) { removals_ << path; }
    // Names a local database whose transaction holds a script.
    void AddLocalScript(const LocalScript& script) { locals_.push_back(script); }

    enum class Phase {
        Staging,    // files being staged, scripts running: a run cut short here is undone
        Databases,  // every script ran; the local databases are committing: the run is decided
        Committed,  // every database has its script; the files are going in place
    };
    // Writes the journal with the phase; false with the reason when it cannot be written.
    bool Save(Phase phase, QString& error);

    // Whether the run has passed its decision point.
    bool Decided() const { return phase_ != Phase::Staging; }
    // Completes a decided run: gives each local database that lacks its script the statements its
    // progress record says it has not taken, records that every database has its script, then puts
    // the staged files in place, removes the files to remove, records the version, and drops the
    // replaced files and the journal. Every step can be repeated after an interruption; false with
    // the reason of a step that failed (the journal stays for the next start).
    bool Complete(QString& error);
    // Drops the staged files and the journal: the installation stays as it was. A run over a damaged
    // journal keeps its journal. False with the file that is left, why, and what to do: the journal
    // then stays, so that the next start undoes the rest.
    bool Undo(QString& error);
    bool OverDamaged() const { return overDamaged_; }

    static QString StagedName(const QString& target);
    static QString ReplacedName(const QString& target);

private:
    bool RollForward(QString& error);
    bool Finish(QString& error);

    // Before a step, the one who runs the upgrade is told.
    void AtStep(const QString& step) const;

    QString path_;
    UpgradeSteps steps_;
    QString version_;
    Phase phase_ = Phase::Staging;
    bool overDamaged_ = false;
    QStringList files_, removals_;
    std::vector<LocalScript> locals_;
};

// The one order of versions: by the day (the first eight characters, a number), then by the patch
// of that day (whatever follows): patches of digits (none counting as 0) by their value, before any
// other patch; other patches by their text. Any patch is a version; only a day that is no number
// makes ReadUpgradeVersion false.
struct UpgradeVersionKey {
    qint64 day = 0;
    QString patch;
    friend std::weak_ordering operator<=>(const UpgradeVersionKey& a, const UpgradeVersionKey& b);
};
bool ReadUpgradeVersion(const QString& version, UpgradeVersionKey& key);

// How a run that was cut short stands.
enum class Settled {
    Done,       // none was pending, or it is completed or undone
    Failed,     // it could not be completed; error names the file, why, and what the clerk is to do
    RunAgain,   // its journal cannot be read and the run had changed the installation: running the
                // same package again completes it; error names the journal
    NotUndone,  // it was never decided and could not be undone; error names the file, why, and what
                // the clerk is to do
};

// Removes whatever holds the name: a file, a link itself (never what it leads to), a folder with
// everything in it. False with what is left, why, and what the clerk is to do.
bool RemoveUpgradeLeftover(const QString& path, QString& error);

// The folders of the installation that a run writes files into, below the installation folder
// ("" the folder itself); it writes nowhere else, and in none of their subfolders.
inline constexpr const char16_t* kUpgradeFolders[] = {u"",     u"/Cell", u"/ReportCell", u"/InI", u"/script/Rpt",
                                                      u"/Pic", u"/db"};

// Why a local database cannot take or commit its script, and what the clerk is to do about it:
// "本地数据库“…”不存在，请把它放回原处". The messages of an unfinished run end with it.
QString LocalDatabaseProblem(const QString& file, const QSqlError& error);

// Finishes or undoes the run that the installation's journal records, as both programs do before
// anything else. A journal that cannot be read is settled from what is on disk: staged and replaced
// files, and the versions the local databases in db/ record of their scripts. First, with or
// without a journal, what a durable copy of a killed run left in the folders a run writes into
// goes: the temporary file the copy writes beside a staged or a replaced name, or beside the
// journal, until it takes that name ("<name>.upgrade-new.", "<name>.upgrade-old." or
// "UpgradeJournal.json." and six ASCII letters or digits). Names that merely look alike stay, and
// no other folder is looked into.
Settled SettleInterruptedUpgrade(const QString& installFolder, QString& error, const UpgradeSteps& steps = {});

// The upgrade program, as the user finds it in an upgrade package.
inline const QString kUpgradeProgram = QStringLiteral("quorvel-upgrade");

// The lock that an upgrade run holds on the installation while it works.
QString UpgradeLockPath(const QString& installFolder);

// What the main program does before it reads its settings, holding its single-instance lock (so no
// upgrade program starts meanwhile): a run that was cut short is settled. False, with the text to
// tell the user, when the program must not start: an upgrade program works on the installation, or
// its run could not be completed.
bool SettleUpgradeAtStart(const QString& installFolder, QString& refusal, const UpgradeSteps& steps = {});
