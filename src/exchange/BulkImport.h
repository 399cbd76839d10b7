#pragma once
#include "platform/ProgressMeter.h"
#include "sheets/DeclarationColumns.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

// Loads the two declaration members of a package into their tables, for collection and restore.

// What one import did.
struct ImportResult {
    int rows = 0;          // lines that became rows (WorkTableLoad: that were written or loaded)
    QStringList refused;   // the line the database refused, which ended the import: "<file>第n行：" and the reason
    QString error;         // why the import did not run or failed as a whole; empty otherwise
    bool badLine = false;  // error names a line of the member: unreadable, or refused by the caller's check
    bool Complete() const { return error.isEmpty() && refused.isEmpty(); }
};

// Loads a member file (TBLASDE.txt, TBLDETAIL.txt) into table. Each line is one run of a prepared
// INSERT that names the table's columns, with the line's values bound: "|", LF and CR restored, a
// field that is exactly "null" a NULL; the first line the database refuses ends the import, named
// with its cause (on this machine: in words, DBTable::LastUpdateProblem). Inside a caller's
// RunInTransaction the lines join that transaction, so a caller can delete the old rows and import
// the new ones as one. On PostgreSQL the lines go in by COPY instead of one insert each (DBCopy),
// checked alike; a line the server refuses is named when the copy ends, and nothing of it stays.
// On Oracle the collection goes through WorkTableLoad instead.
// Nothing is shown: the caller reports the result.
// check, when given, sees each row (with the number of its line) before it is inserted, so a
// member is read once: a reason from it ends the import as an error naming the line.
// On the local database, replacing names a key of the table (its columns): a line whose key a row
// of the table already holds gives that row its values in place, where an insert would be refused.
// Elsewhere it is ignored: the caller deletes the rows first.
// surely, when given, is asked first on the statements' way in (not by COPY) with a line's fields
// as views (ReadMemberFields): true takes the line as they stand, without check; false, or a line
// it cannot see, leaves the line to check.
// progress: the part of the bar the member fills as its lines are taken, by their bytes.
using RowCheck = std::function<QString(int number, const QVariantList& row)>;
using FieldsCheck = std::function<bool(const std::vector<QStringView>& fields)>;
ImportResult ImportDataFromTxt(const QString& textFile, const QString& table, const RowCheck& check = {},
                               const QStringList& replacing = {}, const FieldsCheck& surely = {},
                               const MeterSpan& progress = {});

// The work table of a declaration table, which the bulk loader fills: "TMP" + its name.
QString WorkTableOf(const QString& table);

// A member's way into its table on Oracle: the bulk loader, a session of its own, fills the work
// table, and the rows reach the table only when the caller's transaction moves them. The program
// writes the loader's data file itself, from the rows as checked, so the loader stores exactly
// what the check saw and the member is read once. The work tables are shared by every client of
// the database, the saves among them: a load adds a mark of its own (a multiple of 10 from 10 to
// 99990) to RPTTYPE of its rows, and its move takes only marked rows of the given units and kinds,
// takes the mark off and must move exactly as many rows as were checked.
class BulkLoader;
// The loader the program runs: SQL*Loader's "sqlldr".
const BulkLoader& SqlLoader();

class WorkTableLoad {
public:
    explicit WorkTableLoad(const TableRules& rules, const BulkLoader& loader = SqlLoader());
    // Removes the data file and whatever rows of the load the work table still holds (after a
    // move that was rolled back, or a refused load). Call it outside any transaction.
    ~WorkTableLoad();
    WorkTableLoad(const WorkTableLoad&) = delete;
    WorkTableLoad& operator=(const WorkTableLoad&) = delete;

    // Reads the member, each row seen by check before it is written, into the loader's data file
    // in the run's scratch folder: the fields as checked, RPTTYPE marked. The database is not
    // touched. rows of the result counts the rows written; progress is filled as the member's
    // lines are read, by their bytes.
    ImportResult Prepare(const QString& textFile, const RowCheck& check = {}, const MeterSpan& progress = {});
    // Runs the loader on the prepared file, outside any transaction, so that it never waits on the
    // program's locks. It must end by itself with exit status 0, write no bad file and log as many
    // rows loaded as were written.
    ImportResult Load();
    // Inside the caller's transaction: copies the load's rows of the units and kinds from the work
    // table into the table and removes them from the work table. False with the reason when the
    // database refused, or when other work on the database (a save, another collection) took or
    // added rows so that the numbers differ from the rows written; the caller's transaction must
    // then roll back.
    bool Move(const QStringList& units, const QList<int>& kinds, QString& error);
    int Mark() const { return mark_; }

private:
    QString Marked(const QList<int>& kinds) const;

    const TableRules& rules_;
    const BulkLoader& loader_;
    int mark_;
    qint64 rows_ = 0;
    bool loaded_ = false;
    std::unique_ptr<QTemporaryFile> data_;
};

// The outside bulk loader of Oracle databases. It is handed only a parameter file, which holds
// the login with the password, so the password never appears on a command line.
class BulkLoader {
public:
    virtual ~BulkLoader() = default;
    // Runs the loader on the parameter file and waits until it has ended, without a time limit;
    // false, with the reason, when it could not be started, was killed or ended with an exit
    // status other than 0.
    virtual bool Run(const QString& parameterFile, QString& error) const = 0;
};

// Starts a program (SQL*Loader's "sqlldr" unless told another) with the single argument
// "parfile=<file>", reading its data as GBK.
class LoaderProcess : public BulkLoader {
public:
    explicit LoaderProcess(QString program = QStringLiteral("sqlldr")) : program_(std::move(program)) {}
    bool Run(const QString& parameterFile, QString& error) const override;

private:
    QString program_;
};

// Writes the loader's control file of table, program folder + table + ".ctl": its infile is
// dataFile; one field per column of the table in the table's order, each turned back from its
// escapes and "null" into NULL by the loader. The empty text when written, else the reason.
QString GenControlFile(const QString& dataFile, const QString& table);
