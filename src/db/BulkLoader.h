#pragma once
#include "platform/ProgressMeter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariantList>
#include <functional>
#include <memory>

// The bulk loader's way into a declaration table (the loader's road, db/TakeInRoad): the loader,
// a session of its own, fills the table's work table, and the rows reach the table only when the
// caller's transaction moves them. The caller's rows are written, as it checked them, into the
// loader's data file, so the loader stores exactly what the check saw and the rows are read once.
// The work tables are shared by every client of the database, the saves among them: a load adds a
// mark of its own (a multiple of 10 from 10 to 99990) to RPTTYPE of its rows, and its move takes
// only marked rows of the given units and kinds, takes the mark off and must move exactly as many
// rows as were written.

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

// The loader the program runs: SQL*Loader's "sqlldr".
const BulkLoader& SqlLoader();

// The work table of a declaration table, which the bulk loader fills: "TMP" + its name.
QString WorkTableOf(const QString& table);

// The table's columns in its own order; false when the query failed (the gateway has reported it).
bool TableColumns(const QString& table, QStringList& columns);

// Writes the loader's control file of table, program folder + table + ".ctl": its infile is
// dataFile; one field per column of the table in the table's order, each turned back from its
// escapes and "null" into NULL by the loader. The empty text when written, else the reason.
QString GenControlFile(const QString& dataFile, const QString& table);

// One load of a table's rows through the loader into its work table.
class WorkRowsLoad {
public:
    // What a step did: the rows written or loaded, else why not; badLine when error is the
    // reading's refusal of a row.
    struct Step {
        qint64 rows = 0;
        QString error;
        bool badLine = false;
    };
    // The caller's rows, checked: calls take with each row and its line's number, keeps through
    // at the bytes read, and gives the empty text at the end, else why it stopped (take's reason).
    using RowReader =
        std::function<QString(const std::function<QString(int number, const QVariantList& row)>& take, qint64* through)>;
    // Appends a row to line as a line of the data file, "|" after each field, with its end.
    using LineWriter = std::function<void(QString& line, const QVariantList& row)>;

    // table and its columns in the order of the rows.
    WorkRowsLoad(QString table, QStringList columns, const BulkLoader& loader);
    // Removes the data file and whatever rows of the load the work table still holds (after a
    // move that was rolled back, or a refused load). Call it outside any transaction.
    ~WorkRowsLoad();
    WorkRowsLoad(const WorkRowsLoad&) = delete;
    WorkRowsLoad& operator=(const WorkRowsLoad&) = delete;

    // Writes the rows into the loader's data file in the run's scratch folder: the fields as read,
    // RPTTYPE marked. The database is not touched. progress is filled as the rows are read, by
    // their bytes of size.
    Step Prepare(const RowReader& rows, const LineWriter& lineOf, qint64 size, const MeterSpan& progress);
    // Runs the loader on the prepared file, outside any transaction, so that it never waits on the
    // program's locks. It must end by itself with exit status 0, write no bad file and log as many
    // rows loaded as were written.
    Step Load();
    // Inside the caller's transaction: copies the load's rows of the units and kinds from the work
    // table into the table and removes them from the work table. False with the reason when the
    // database refused, or when other work on the database (a save, another collection) took or
    // added rows so that the numbers differ from the rows written; the caller's transaction must
    // then roll back.
    bool Move(const QStringList& units, const QList<int>& kinds, QString& error);
    int Mark() const { return mark_; }

private:
    QString Marked(const QList<int>& kinds) const;

    const QString table_;
    const QStringList columns_;
    const BulkLoader& loader_;
    int mark_;
    qint64 rows_ = 0;
    bool loaded_ = false;
    std::unique_ptr<QTemporaryFile> data_;
};
