#pragma once
#include <QString>

// What the start did with the upgrade script that a newer program brought for its own database:
// whether it ran it now (the clerk is told once), or why it could not.
struct DatabaseUpgrade {
    bool ran = false;
    QString problem;
};

// Runs the upgrade script of the program folder (Script/Rpt/UpgradeSql.sql, shipped by a newer
// package and linked into each user's folder) on the program's own local database file, as the
// upgrade program runs an upgrade package's: each statement committed with the database's record of
// how far the script got, so that a start cut short goes on where it stopped and a script already
// taken runs no more. Before it, the tables and indexes of the kind's table script that the file
// lacks are made, silently. A server's database is the owner's to upgrade: only the owner's start
// makes the tables of the script the database lacks, nothing else is run there. Nothing to do
// without the scripts.
DatabaseUpgrade UpgradeOwnDatabase(const QString& version);
