#pragma once
#include "platform/DurableFiles.h"
#include "platform/PathLinks.h"

#include <QSaveFile>
#include <QString>
#include <functional>
#include <memory>

class OwnedLock;
class QSettings;

// The program's temporary files and folders are named kTempPrefix, a token of eight lower-case
// letters and digits and a suffix. The token belongs to a claim, held through the lock file
// kTempPrefix + token + ".lock" for as long as its owner uses the names, so that what a killed run
// left is told from what a running one uses, on this machine or on another that shares the folder.
inline const QString kTempPrefix = QStringLiteral(".quorvel-tmp-");

class TempClaim {
public:
    // Removes the folder's leftovers of claims that nobody holds, then takes a new claim there.
    // Where the folder takes no file locks the claim holds no lock file: its names are used
    // unclaimed and removed by the destructor all the same.
    explicit TempClaim(const QString& folder);
    // Removes every file and folder of the claim, then gives the claim up.
    ~TempClaim();
    TempClaim(const TempClaim&) = delete;
    TempClaim& operator=(const TempClaim&) = delete;

    // False, with the reason, when the folder does not take the lock file.
    bool IsValid() const { return error_.isEmpty(); }
    const QString& ErrorString() const { return error_; }
    const QString& Folder() const { return folder_; }
    // Whether the claim holds its lock file (not where the folder takes no locks).
    bool HoldsLock() const { return lock_ != nullptr; }
    // The name of the claim with the suffix in its folder.
    QString Path(const QString& suffix) const;

private:
    QString folder_;
    QString token_;
    QString error_;
    bool foldersToo_ = false;
    std::unique_ptr<OwnedLock> lock_;
};

// Removes what the claims in the folder that nobody holds left: names of exactly the form a claim
// makes, and folders only in log/Tmp. Names that merely look alike are never touched.
void RemoveTempLeftovers(const QString& folder);

// The scratch folder of this run under log/Tmp of the program folder: created on first use, its
// own for the run and removed at its end (or, after a kill, by the next start's RemoveTempLeftovers
// of log/Tmp). Every user of scratch space takes it from here. Empty, with the reason in error,
// when it cannot be made.
QString ScratchFolder(QString* error = nullptr);
// Removes the run's scratch folder now: at the end of the run, while the program still holds its
// folder.
void ReleaseScratchFolder();
// log/Tmp of the program folder, which holds the runs' scratch folders.
QString ScratchParent();

// Makes the change to the settings file in the form QSettings writes it (the native form, which is
// the INI form on this system) and puts the file in place as PutInPlace does, where QSettings'
// own sync renames without flushing. Saves of the file, in any program, follow one another: each
// keeps what the one before wrote. The empty text, else why not; the file then stays as it was.
QString ChangeSettingsDurably(const QString& file, const std::function<void(QSettings&)>& change);
