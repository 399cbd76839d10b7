#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

// Loads the two declaration members of a package into their tables, for collection and restore.

// What one import did.
struct ImportResult {
    int rows = 0;          // lines that became rows (on Oracle: of the work table)
    QStringList refused;   // the line the database refused, which ended the import: "<file>第n行：" and the reason
    QString error;         // why the import did not run or failed as a whole; empty otherwise
    bool badLine = false;  // error names a line of the member: unreadable, or refused by the caller's check
    bool Complete() const { return error.isEmpty() && refused.isEmpty(); }
};

// Loads a member file (TBLASDE.txt, TBLDETAIL.txt) into table. On the local database and on SQL
// Server each line is one run of a prepared INSERT that names the table's columns, with the
// line's values bound: "|", LF and CR restored, a field that is exactly "null" a NULL; the first
// line the database refuses ends the import, named with its cause (on this machine: in words,
// DBTable::LastUpdateProblem). Inside a
// caller's RunInTransaction the lines join that transaction, so a caller can delete the old rows
// and import the new ones as one.
// On Oracle the file goes to the bulk loader, a session of its own, which fills the table's work
// table (WorkTableOf) instead: the rows reach table only through MoveFromWorkTable, which the
// caller runs in its own transaction. Call it there outside any transaction, so that the loader
// never waits on the program's locks. The work table is emptied first; the loader must end by
// itself with exit status 0, write no bad file and log as many rows loaded as the member holds.
// Nothing is shown: the caller reports the result.
// check, when given, sees each row before it is inserted (on Oracle: before the loader runs), so
// a member is read once: a reason from it ends the import as an error naming the line.
using RowCheck = std::function<QString(const QVariantList& row)>;
ImportResult ImportDataFromTxt(const QString& textFile, const QString& table, const RowCheck& check = {});

// The work table of a declaration table, which the bulk loader fills: "TMP" + its name.
QString WorkTableOf(const QString& table);
// Copies the rows the loader put into the work table into table; false with the reason.
bool MoveFromWorkTable(const QString& table, QString& error);

// The outside bulk loader of Oracle databases. It is handed only a parameter file, which holds
// the login with the password, so the password never appears on a command line.
class BulkLoader {
public:
    virtual ~BulkLoader() = default;
    // Runs the loader on the parameter file and waits until it has ended, without a time limit;
    // false, with the reason, when it could not be started, was killed or ended with an exit
    // status other than 0.
    virtual bool Run(const QString& parameterFile, QString& error) = 0;
};

// Starts a program (SQL*Loader's "sqlldr" unless told another) with the single argument
// "parfile=<file>", reading its data as GBK.
class LoaderProcess : public BulkLoader {
public:
    explicit LoaderProcess(QString program = QStringLiteral("sqlldr")) : program_(std::move(program)) {}
    bool Run(const QString& parameterFile, QString& error) override;

private:
    QString program_;
};

// The loader of the Oracle import; replacing it gives back the previous one (tests).
BulkLoader& CurrentBulkLoader();
std::unique_ptr<BulkLoader> SetBulkLoader(std::unique_ptr<BulkLoader> loader);

// Writes the loader's control file of table, program folder + table + ".ctl": its infile is
// dataFile; one field per column of the table in the table's order, each turned back from its
// escapes and "null" into NULL by the loader. The empty text when written, else the reason.
QString GenControlFile(const QString& dataFile, const QString& table);
