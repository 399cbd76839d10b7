#pragma once
#include "upgrade/UpgradeScript.h"

#include <QString>
#include <QStringList>
#include <vector>

// The record of an upgrade run in progress, kept in the installation folder, by which the next run
// finishes or undoes a run that was cut short (a kill, a power cut), so that the installation is
// always wholly old or wholly new.
//
// The run stages every new file beside its target under a temporary name, lets the databases take
// their scripts, and only then puts the files in place by renames, keeping the files they replace
// until it is complete. It counts as committed once the journal says so, or, before that is
// written, once a local database it names holds the record of its whole script (that record is
// committed with the script's last statement).
class UpgradeJournal {
public:
    explicit UpgradeJournal(QString installFolder);

    // Whether the installation holds the journal of an unfinished run; Load reads it, false with the
    // reason when it cannot.
    bool Pending() const;
    bool Load(QString& error);

    // Starts the journal of a run that applies `version`.
    void Begin(const QString& version);
    // Names a file the run puts in place; it is staged under StagedName(target).
    void AddFile(const QString& target);
    // Names a file the run removes when it puts the new files in place.
    void AddRemoval(const QString& path) { removals_ << path; }
    // Names a local database whose transaction holds a script.
    void AddLocalScript(const LocalScript& script) { locals_.push_back(script); }

    enum class Phase { Staging, Databases, Committed };
    // Writes the journal with the phase; false with the reason when it cannot be written.
    bool Save(Phase phase, QString& error);

    // Whether the run reached its commit point (see above).
    bool Committed() const;
    // Puts the staged files in place, removes the files to remove, records the version, then drops
    // the replaced files and the journal. Safe to repeat after an interruption; false with the
    // reason of a file that could not be moved (the journal stays for the next run).
    bool Finish(QString& error);
    // Drops the staged files and the journal: the installation stays as it was.
    void Undo();

    static QString StagedName(const QString& target);
    static QString ReplacedName(const QString& target);

private:
    QString path_;
    QString version_;
    Phase phase_ = Phase::Staging;
    QStringList files_, removals_;
    std::vector<LocalScript> locals_;
};

// Finishes or undoes the run that the installation's journal records. True when there was none or
// it is settled; false with the reason when a file could not be put in place.
bool SettleInterruptedUpgrade(const QString& installFolder, QString& error);
