/*
 * Moves rows into a database table by way of an external loader process and a work table. Prepare
 * writes the rows to a temporary data file, Load has the loader fill the work table from it, and
 * Move copies the rows on into the real table and takes them out of the work table. The calls must
 * come in that order: Load needs the data file, and both Load and Move compare their counts with
 * the number of rows Prepare left in rows_. Rows of different loads share the work table and are
 * told apart by a random mark added to RPTTYPE, which Move subtracts again.
 */
#include "db/BulkLoader.h"

#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "platform/AnsiText.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgressText.h"
#include "platform/TempFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// The name depends on the table alone, so a run finds the files of the run before it; Load removes
// them before it starts the loader.
QString ImpFile(const QString& table, const QString& extension)
{
    return ProgramPath(QStringLiteral("log/imp/") + table + extension);
}

// The parameter file of one loader run: readable by the user only, removed when this goes.
QString WriteParameterFile(QTemporaryFile& file, const QString& table)
{
    if (!file.open()) return file.errorString();
    // The text holds the database password, so access is narrowed before anything is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString text = QStringLiteral("userid=") + gDBUser + QLatin1Char('/') + gDBPwd + QLatin1Char('@') + gDBName +
                         QStringLiteral("\ncontrol='") + ProgramPath(table + QStringLiteral(".ctl")) +
                         QStringLiteral("'\nlog='") + ImpFile(table, QStringLiteral(".log")) + QStringLiteral("'\nbad='") +
                         ImpFile(table, QStringLiteral(".bad")) + QStringLiteral("'\n");
    const QByteArray bytes = text.toLocal8Bit();
    // Writes are buffered, so a full disk may show only at the flush.
    if (file.write(bytes) != bytes.size() || !file.flush()) return file.errorString();
    // Closing leaves the file on disk; it goes with the QTemporaryFile object, which must
    // therefore outlive the loader's run.
    file.close();
    return QString();
}

// The rows the loader's log says it loaded; -1 when it says nothing of them.
qint64 LoggedRows(const QString& log)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // The optional s takes both "1 Row successfully loaded" and "250 Rows successfully loaded";
    // the latter gives 250.
    static const QRegularExpression loaded(QStringLiteral("(\\d+) Rows? successfully loaded"));
    const QRegularExpressionMatch m = loaded.match(QString::fromLocal8Bit(f.readAll()));
    // As -1 equals no row count, Load counts a silent log as a failure even when no rows were
    // expected.
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// The place of RPTTYPE among the columns, which a load marks.
int KindColumn(const QStringList& columns)
{
    for (qsizetype c = 0; c < columns.size(); ++c)
        if (columns[c].compare(QStringLiteral("RPTTYPE"), Qt::CaseInsensitive) == 0) return int(c);
    return -1;
}

}  // namespace

// The condition 1=0 fetches no rows, only the field names in the order the query gives them. When
// the query fails, columns keeps its former content; a result without fields also returns false.
bool TableColumns(const QString& table, QStringList& columns)
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=0"), rs, 3)) return false;
    columns.clear();
    for (int i = 0; i < rs->FieldCount(); ++i) columns << rs->FieldName(i);
    return !columns.isEmpty();
}


// Upper-casing makes the name the same however the caller spells the table: abc and ABC both give
// TMPABC.
QString WorkTableOf(const QString& table) { return QStringLiteral("TMP") + table.toUpper(); }

// The random number runs from 1 to 9999, so the mark is a multiple of 10 from 10 to 99990 and its
// last digit is free for the kind. With 4271 drawn the mark is 42710, and kinds 0 and 1 are stored
// as 42710 and 42711.
WorkRowsLoad::WorkRowsLoad(QString table, QStringList columns, const BulkLoader& loader)
    : table_(std::move(table)), columns_(std::move(columns)), loader_(loader), mark_(10 * int(QRandomGenerator::system()->bounded(1, 10000)))
{}

// Clears this load's rows from the work table when Load began but Move did not take them, whether
// the load failed or was given up.
WorkRowsLoad::~WorkRowsLoad()
{
    if (loaded_) gDBTable.ExecUpdate(QStringLiteral("delete from ") + WorkTableOf(table_) + Marked({0, 1}));
}

// For mark 42710 and kinds 0 and 1 this gives " where RPTTYPE in (42710,42711)", to which Move
// appends a further condition.
QString WorkRowsLoad::Marked(const QList<int>& kinds) const
{
    QStringList marked;
    for (int kind : kinds) marked << QString::number(mark_ + kind);
    return QStringLiteral(" where RPTTYPE in (") + marked.join(QLatin1Char(',')) + QLatin1Char(')');
}

// The reader hands each row to take, which answers with an empty string or the reason the row was
// refused. A failure of the data file is reported as a plain error; an error from the reader with
// the file intact also sets badLine.
WorkRowsLoad::Step WorkRowsLoad::Prepare(const RowReader& rows, const LineWriter& lineOf, qint64 size,
                                         const MeterSpan& progress)
{
    Step result;
    rows_ = 0;
    QString failed;
    const QString scratch = ScratchFolder(&failed);
    if (scratch.isEmpty()) {
        result.error = failed;
        return result;
    }
    // Held as a member so that the file lasts until Load; another Prepare replaces it and so
    // removes the former file.
    data_ = std::make_unique<QTemporaryFile>(scratch + QStringLiteral("/loader-XXXXXX.dat"));
    if (!data_->open()) {
        result.error = data_->fileName() + QStringLiteral(": ") + data_->errorString();
        return result;
    }
    const int kindColumn = KindColumn(columns_);
    AnsiEncoder encoder;
    QString line;
    QByteArray bytes;
    bool written = true;
    qint64 through = 0;
    QVariantList marked;
    const auto take = [&](int, const QVariantList& row) {
        marked = row;
        // Kind 1 under mark 42710 becomes 42711. A null kind stays null, for adding the mark would
        // turn it into kind 0.
        if (kindColumn >= 0 && kindColumn < marked.size() && !row[kindColumn].isNull())
            marked[kindColumn] = row[kindColumn].toLongLong() + mark_;
        line.truncate(0);
        lineOf(line, marked);
        bytes.truncate(0);
        if (!encoder.Append(line, bytes)) return QStringLiteral("含有GBK编码以外的字符");
        if (data_->write(bytes) != bytes.size()) {
            // Tells a failed write apart from a row that cannot be encoded, which leaves written
            // true.
            written = false;
            return data_->errorString();
        }
        ++rows_;
        progress.Done(through, size);
        return QString();
    };
    result.error = rows(take, &through);
    // Closed, not removed: the loader reads it by its name.
    if (result.error.isEmpty() && !data_->flush()) written = false;
    data_->close();
    // Tested first, so that a file failure is never reported as a bad line.
    if (!written) result.error = data_->fileName() + QStringLiteral(": ") + data_->errorString();
    else if (!result.error.isEmpty()) result.badLine = true;
    else result.rows = rows_;
    return result;
}

// The loader runs as a session of its own: it fills the work table while the program holds no
// lock, and counts only when it ended by itself, wrote no bad file and logged every row.
WorkRowsLoad::Step WorkRowsLoad::Load()
{
    Step result;
    const QString table = table_.toLower(), work = WorkTableOf(table);
    if (!data_) {
        result.error = QStringLiteral("没有为表") + table + QStringLiteral("准备装载数据");
        return result;
    }
    // Set before the work table is touched, so that the destructor also clears what a failed load
    // left there.
    loaded_ = true;
    // A load of a killed run may have had the same mark.
    if (!gDBTable.ExecUpdate(QStringLiteral("delete from ") + work + Marked({0, 1}))) {
        result.error = QStringLiteral("不能清理表") + work + QStringLiteral("：") + gDBTable.LastUpdateReason();
        return result;
    }
    CreateFolder(ProgramPath(QStringLiteral("log/imp")));
    const QString bad = ImpFile(work, QStringLiteral(".bad")), log = ImpFile(work, QStringLiteral(".log"));
    // The mere existence of a bad file counts as rejected rows further down, so one left from an
    // earlier run must go, or the load stops here.
    if (QFileInfo::exists(bad) && !QFile::remove(bad)) {
        result.error = bad + QStringLiteral(": 不能删除");
        return result;
    }
    if (QString e = GenControlFile(data_->fileName(), work); !e.isEmpty()) {
        result.error = e;
        return result;
    }
    QFile::remove(log);  // the log of an earlier load would tell of its rows
    QString failed;
    if (const QString scratch = ScratchFolder(&failed); scratch.isEmpty()) {
        result.error = failed;
    } else {
        // Lives in this block only, so the file with the password is gone as soon as the loader
        // has ended.
        QTemporaryFile parameters(scratch + QStringLiteral("/loader-XXXXXX.par"));
        if (QString e = WriteParameterFile(parameters, work); !e.isEmpty()) result.error = e;
        else if (!loader_.Run(parameters.fileName(), failed)) result.error = failed;
    }
    QFile::remove(ProgramPath(work + QStringLiteral(".ctl")));
    const QString seeLog = QStringLiteral("，详细信息请查看\r\n") + log + QStringLiteral("文件。");
    // Rejected rows end the loader with a warning status: their bad file is the better word.
    if (QFileInfo::exists(bad))
        result.error = QStringLiteral("恢复数据库表") + table + QStringLiteral("发生错误") + seeLog;
    else if (!result.error.isEmpty())
        result.error +=
            QStringLiteral("，未能装入表") + table + (QFileInfo::exists(log) ? seeLog : QStringLiteral("。"));
    else if (const qint64 logged = LoggedRows(log); logged != rows_)
        result.error = QStringLiteral("数据装载程序未记载装入了表") + table + QStringLiteral("的全部") +
                       QString::number(rows_) + QStringLiteral("行") + seeLog;
    else result.rows = rows_;
    RepaintDuringWork();
    return result;
}

// The delete runs only when the insert moved exactly rows_ rows. Nothing here rolls back: when the
// delete's count is wrong the insert has already run, and undoing it is left to the caller.
bool WorkRowsLoad::Move(const QStringList& units, const QList<int>& kinds, QString& error)
{
    const QString table = table_.toLower(), work = WorkTableOf(table);
    // Units and kinds together must cover every row Prepare counted: if they pass over 3 of 100
    // rows, the insert reports 97 and the move fails.
    const QString where = Marked(kinds) + QStringLiteral(" and ") + SqlInCondition(QStringLiteral("UNITID"), units);
    QStringList columns = columns_;
    const QString into = columns.join(QLatin1Char(','));
    // Replaced after the insert's column list was joined, so the target keeps the plain name while
    // the select yields RPTTYPE-42710, which turns 42711 back into 1.
    columns[KindColumn(columns_)] = QStringLiteral("RPTTYPE-") + QString::number(mark_);
    // Fewer rows: another client emptied the work table (a detail save does); more: it holds rows
    // of another load with the same mark.
    const auto exact = [&](const QString& sql, const QString& what) {
        if (!gDBTable.ExecUpdate(sql)) {
            error = gDBTable.LastUpdateReason();
            return false;
        }
        if (gDBTable.LastUpdateRows() == rows_) return true;
        error = QStringLiteral("装入表") + table + QStringLiteral("时数据库上有其他操作同时进行：本次装入工作表") +
                work + QStringLiteral("的有") + QString::number(rows_) + QStringLiteral("行，") + what +
                QString::number(gDBTable.LastUpdateRows()) + QStringLiteral("行。数据没有改动，可以重新收集或恢复。");
        return false;
    };
    return exact(QStringLiteral("insert into ") + table + QStringLiteral(" (") + into + QStringLiteral(") select ") +
                     columns.join(QLatin1Char(',')) + QStringLiteral(" from ") + work + where,
                 QStringLiteral("移入的却有")) &&
           exact(QStringLiteral("delete from ") + work + where, QStringLiteral("移出的却有"));
}

bool LoaderProcess::Run(const QString& parameterFile, QString& error) const
{
    QProcess loader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Member files are GBK text; the log in English, whose count of loaded rows is read.
    env.insert(QStringLiteral("NLS_LANG"), QStringLiteral("AMERICAN_AMERICA.ZHS16GBK"));
    loader.setProcessEnvironment(env);
    // The loader's output goes straight to the program's own streams, so there is no pipe to read
    // while waiting.
    loader.setProcessChannelMode(QProcess::ForwardedChannels);
    // Only the parameter file's name is on the command line, which keeps the user and password out
    // of process listings.
    loader.start(program_, {QStringLiteral("parfile=") + parameterFile});
    if (!loader.waitForStarted(-1)) {
        error = QStringLiteral("不能启动数据装载程序：") + loader.errorString();
        return false;
    }
    // A load of many rows takes minutes: the windows repaint meanwhile.
    while (!loader.waitForFinished(50) && loader.state() != QProcess::NotRunning) RepaintDuringWork();
    // Asked before the exit code, which is meaningful only after a normal exit.
    if (loader.exitStatus() != QProcess::NormalExit) {
        error = QStringLiteral("数据装载程序被异常终止");
        return false;
    }
    if (loader.exitCode() != 0) {
        error = QStringLiteral("数据装载程序以退出码%1结束").arg(loader.exitCode());
        return false;
    }
    return true;
}

const BulkLoader& SqlLoader()
{
    // Built at the first call and kept until the program ends, so a WorkRowsLoad may use the
    // reference at any time before that.
    static const LoaderProcess loader;
    return loader;
}

// Writes the control file under the name the parameter file gives, so both must get the same table
// name. Returns an empty string on success, else the reason.
QString GenControlFile(const QString& dataFile, const QString& table)
{
    QStringList columns;
    if (!TableColumns(table, columns)) return QStringLiteral("不能读取表") + table + QStringLiteral("的列：") + gDBTable.LastQueryReason();
    const QString infile = ResolvePath(dataFile);
    // The bad file of the parameter file takes precedence over the one named here. Append leaves
    // the rows of other loads in place, and trailing nullcols reads fields missing at a line's end
    // as null.
    QString text = QStringLiteral("Load Data\r\ninfile '") + infile + QStringLiteral("'\r\nbadfile '") + table +
                   QStringLiteral(".bad'\r\nappend into table ") + table +
                   QStringLiteral("\r\nfields terminated by '|'\r\ntrailing nullcols\r\n(\r\n");
    // CHAR(4000) is needed because the loader takes only 255 characters of a field by default. The
    // word null becomes NULL, and the characters 1, 2 and 3 stand for the bar, line feed and
    // carriage return, which would otherwise end a field or line: a, chr(1), b is stored as a|b.
    for (int i = 0; i < columns.size(); ++i) {
        const QString c = columns[i];
        text += c + QStringLiteral(" CHAR(4000) \"decode(:") + c + QStringLiteral(",'null',NULL,replace(replace(replace(:") + c +
                QStringLiteral(",chr(1),'|'),chr(2),chr(10)),chr(3),chr(13)))\"") +
                (i + 1 < columns.size() ? QStringLiteral(",") : QStringLiteral(")")) + QStringLiteral("\r\n");
    }
    QFile f(ProgramPath(table + QStringLiteral(".ctl")));
    const QByteArray bytes = ToAnsi(text);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return f.fileName() + QStringLiteral(": ") + f.errorString();
    return QString();
}
