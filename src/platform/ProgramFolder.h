#pragma once
#include <QString>

// The folder the program runs from: the one QUORVEL_HOME names; else, installed, the user's own
// program folder (UserProgramFolder); else the executable's folder (a build tree).
QString ProgramFolder();

// The shipped files of an installed program (<datadir>/quorvel beside the binaries folder);
// empty when the program runs from a build tree.
QString ShippedFolder();
// Installed, the user's own program folder: Quorvel in the user's data folder.
QString UserProgramFolder();
// Installed, the machine's settings file (<sysconfdir>/quorvel/main.ini); empty in a build tree.
QString MachineSettingsFile();

// Makes `folder` a program folder from the shipped files, or brings it up to them after the
// package changed: a file it lacks is linked to the shipped one, except main.ini and db/, which are
// copied since the program writes them; a link to a shipped file that is gone is removed. Nothing
// the folder holds otherwise is touched, and nothing is written into `shipped`. A new main.ini takes
// every key that the machine's settings file gives a value. Empty, or why the folder could not be made.
QString PrepareProgramFolder(const QString& shipped, const QString& machineSettings, const QString& folder);
// Installed without QUORVEL_HOME, prepares the user's own program folder; empty, or why it failed.
QString PrepareUserProgramFolder();

// Resolves a path whose components may be spelt in another letter case than on disk
// ("Log\Err" and "log\err" meet in one folder). Accepts "\" and "/" as separators. Components
// that do not exist keep the spelling given.
QString ResolvePath(const QString& path);

// A folder joined with a relative path written with "\" or "/", resolved as above.
QString FolderPath(const QString& folder, const QString& relative);
// The same in ProgramFolder().
QString ProgramPath(const QString& relative);
