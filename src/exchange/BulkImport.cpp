#include "exchange/BulkImport.h"

#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/SqlText.h"
#include "exchange/PackageFormat.h"
#include "platform/AnsiText.h"
#include "platform/HandOver.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgressText.h"
#include "platform/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <thread>
#include <utility>

namespace {

bool IsTableName(const QString& table)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(table).hasMatch();
}

// The table's columns in its own order; false when the query failed (the gateway has reported it).
bool TableColumns(const QString& table, QStringList& columns)
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=0"), rs, 3)) return false;
    columns.clear();
    for (int i = 0; i < rs->FieldCount(); ++i) columns << rs->FieldName(i);
    return !columns.isEmpty();
}

// The insert of a line; over a row of the same key, given, the row's other columns take the line's
// values in place.
QString InsertSql(const QString& table, const QStringList& columns, const QStringList& key)
{
    QStringList places;
    for (int i = 0; i < columns.size(); ++i) places << QStringLiteral("?");
    QString sql = QStringLiteral("insert into ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(',')) +
                  QStringLiteral(") values (") + places.join(QLatin1Char(',')) + QLatin1Char(')');
    if (key.isEmpty()) return sql;
    QStringList set;
    for (const QString& c : columns)
        if (!key.contains(c, Qt::CaseInsensitive)) set << c + QStringLiteral("=excluded.") + c;
    return sql + QStringLiteral(" on conflict (") + key.join(QLatin1Char(',')) + QStringLiteral(") do update set ") +
           set.join(QLatin1Char(','));
}

// Lines of a member read, decoded and checked on a thread of their own while the database takes
// the lines before them: reading and checking a line costs a third of what the database does
// with it. Lines travel in batches, the reader at most a few batches ahead.
class CheckedLines {
public:
    // A line as the reader left it: its fields in the batch's text (a size of -1 is NULL), or
    // its row, checked, when the caller's surely did not take its fields.
    struct Line {
        int number = 0;
        size_t firstField = 0, fields = 0;
        qsizetype row = -1;
        qint64 through = 0;  // the bytes of the member up to the end of the line
    };
    struct Batch {
        QString text;
        std::vector<std::pair<qsizetype, qsizetype>> fields;  // start and size in text
        std::vector<Line> lines;
        QList<QVariantList> rows;
        bool last = false;
        QString end;  // with the last: why the reading stopped, after the line's place
    };

    CheckedLines(const QString& file, const RowCheck& check, const FieldsCheck& surely)
        : file_(file), check_(check), surely_(surely), reader_([this] { Read(); })
    {}
    // Stops the reader between two lines and waits for it.
    ~CheckedLines()
    {
        batches_.Stop();
        reader_.join();
    }
    CheckedLines(const CheckedLines&) = delete;
    CheckedLines& operator=(const CheckedLines&) = delete;

    // The next batch; the windows repaint while it is awaited. The reader hands a last batch
    // whatever ends it, so there always is one until then.
    Batch Next() { return *batches_.Take(RepaintDuringWork); }

private:
    static constexpr size_t kBatchLines = 2048;

    void Read()
    {
        Batch batch;
        std::vector<QStringView> fields;
        QVariantList row;
        QString end;
        qint64 through = 0;
        try {
            const auto take = [&](int number, const QString& text) {
                Line line{number, batch.fields.size(), 0, -1, through};
                if (surely_ && ReadMemberFields(text, fields) && surely_(fields)) {
                    for (const QStringView f : fields)
                        batch.fields.emplace_back(batch.text.size() + (f.isNull() ? 0 : f.data() - text.data()),
                                                  f.isNull() ? -1 : f.size());
                    batch.text += text;
                    line.fields = fields.size();
                } else {
                    if (!ReadMemberRow(text, row)) return QString();
                    if (check_)
                        if (QString reason = check_(number, row); !reason.isEmpty()) return reason;
                    line.row = batch.rows.size();
                    batch.rows.push_back(row);
                }
                batch.lines.push_back(line);
                if (batch.lines.size() < kBatchLines) return QString();
                return batches_.Give(std::exchange(batch, Batch())) ? QString() : QStringLiteral("：已停止");
            };
            end = ForEachMemberLine(file_, take, &through);
        } catch (const std::exception& e) {
            end = file_ + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
        } catch (...) {
            end = file_ + QStringLiteral(": 读取时出错");
        }
        batch.last = true;
        batch.end = end;
        batches_.Give(std::move(batch));
    }

    const QString file_;
    const RowCheck& check_;
    const FieldsCheck& surely_;
    HandOver<Batch> batches_{4};
    std::thread reader_;  // last: it starts when the rest is ready
};

// What a take-in does with a line: given its row of values (checked), or else the texts of its
// fields (a null view NULL), it gives the empty text or why the database refused the line.
using PutLine = std::function<QString(int number, const QVariantList* row, const std::vector<QStringView>& fields)>;

// Takes a member's lines as CheckedLines reads and checks them, in order. The first line put
// refuses ends the take-in, named by its place; the reading's own end (a line the check refused,
// a file that cannot be read) is the result's error.
ImportResult TakeCheckedLines(const QString& textFile, const RowCheck& check, const FieldsCheck& surely,
                              const MeterSpan& progress, const PutLine& put)
{
    const qint64 bytes = QFileInfo(textFile).size();
    ImportResult result;
    CheckedLines lines(textFile, check, surely);
    std::vector<QStringView> fields;
    for (;;) {
        CheckedLines::Batch batch = lines.Next();
        for (const CheckedLines::Line& line : batch.lines) {
            const QVariantList* row = line.row >= 0 ? &batch.rows[line.row] : nullptr;
            fields.clear();
            if (!row)
                for (size_t c = 0; c < line.fields; ++c) {
                    const auto [start, size] = batch.fields[line.firstField + c];
                    fields.push_back(size <= 0 ? QStringView() : QStringView(batch.text).sliced(start, size));
                }
            if (QString refused = put(line.number, row, fields); !refused.isEmpty()) {
                result.refused << MemberLinePlace(textFile, line.number) + refused;
                return result;
            }
            ++result.rows;
            progress.Done(line.through, bytes);
            RepaintWhenDue();
        }
        if (batch.last) {
            result.error = batch.end;
            result.badLine = !result.error.isEmpty();
            return result;
        }
    }
}

QString TooManyFields() { return QStringLiteral("：字段多于表的列数"); }

// One prepared insert a line. A line the caller's surely takes goes in from views of its fields;
// the others as the rows ForEachMemberRow reads, checked.
ImportResult ImportByStatements(const QString& textFile, const QString& table, const QStringList& columns,
                                const RowCheck& check, const QStringList& key, const FieldsCheck& surely,
                                const MeterSpan& progress)
{
    DBStatement insert;
    if (!insert.Prepare(InsertSql(table, columns, key))) {
        ImportResult result;
        result.error = insert.LastError();
        return result;
    }
    // The first line the database refuses ends the import: inside the caller's transaction
    // nothing after it could be kept, and each further line would only be refused again.
    return TakeCheckedLines(textFile, check, surely, progress,
                            [&](int, const QVariantList* row, const std::vector<QStringView>& fields) {
                                const qsizetype count = row ? row->size() : qsizetype(fields.size());
                                if (count > columns.size()) return TooManyFields();
                                for (int c = 0; c < count; ++c) {
                                    if (row) insert.Bind(c, (*row)[c]);
                                    else if (fields[size_t(c)].isNull()) insert.Bind(c, QVariant());
                                    else insert.BindText(c, fields[size_t(c)]);
                                }
                                for (int c = int(count); c < columns.size(); ++c) insert.Bind(c, QVariant());
                                if (!insert.Exec()) return QStringLiteral("：") + insert.Reason();
                                return QString();
                            });
}

// On PostgreSQL: the rows go in by COPY inside the caller's transaction, read and checked on the
// reader's thread as for the statements; checked rows in the server's binary form, which it
// takes in with less work. The server names a row it refuses only when the copy ends; the line
// it came from is kept for that.
ImportResult ImportByCopy(const QString& textFile, const QString& table, const QStringList& columns,
                          const RowCheck& check, const FieldsCheck& surely, const MeterSpan& progress)
{
    DBCopy copy;
    if (!copy.Begin(table, columns, check ? DBCopy::Form::Binary : DBCopy::Form::Text)) {
        ImportResult result;
        result.error = copy.Reason();
        return result;
    }
    std::vector<int> lines;  // the member's line of each row sent
    QVariantList paddedRow;
    std::vector<QStringView> padded;
    ImportResult result = TakeCheckedLines(
        textFile, check, surely, progress, [&](int number, const QVariantList* row, const std::vector<QStringView>& fields) {
            const qsizetype count = row ? row->size() : qsizetype(fields.size());
            if (count > columns.size()) return TooManyFields();
            bool sent = false;
            if (row) {
                paddedRow = *row;
                while (paddedRow.size() < columns.size()) paddedRow << QVariant();
                sent = copy.Put(paddedRow);
            } else {
                padded = fields;
                padded.resize(size_t(columns.size()));  // NULL for the fields the line lacks
                sent = copy.Put(padded);
            }
            if (!sent) return QStringLiteral("：") + copy.Reason();
            lines.push_back(number);
            return QString();
        });
    if (!result.refused.isEmpty() || !result.error.isEmpty()) {
        copy.Abandon();
        return result;
    }
    if (!copy.End()) {
        const qint64 row = copy.RefusedRow();
        const QString where = row > 0 && row <= qint64(lines.size())
                                  ? QFileInfo(textFile).fileName() + QStringLiteral("第") +
                                        QString::number(lines[size_t(row - 1)]) + QStringLiteral("行")
                                  : QFileInfo(textFile).fileName();
        result.rows = 0;
        result.refused << where + QStringLiteral("：") + copy.Reason();
    }
    return result;
}

QString ImpFile(const QString& table, const QString& extension)
{
    return ProgramPath(QStringLiteral("log/imp/") + table + extension);
}

// The parameter file of one loader run: readable by the user only, removed when this goes.
QString WriteParameterFile(QTemporaryFile& file, const QString& table)
{
    if (!file.open()) return file.errorString();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString text = QStringLiteral("userid=") + gDBUser + QLatin1Char('/') + gDBPwd + QLatin1Char('@') + gDBName +
                         QStringLiteral("\ncontrol='") + ProgramPath(table + QStringLiteral(".ctl")) +
                         QStringLiteral("'\nlog='") + ImpFile(table, QStringLiteral(".log")) + QStringLiteral("'\nbad='") +
                         ImpFile(table, QStringLiteral(".bad")) + QStringLiteral("'\n");
    const QByteArray bytes = text.toLocal8Bit();
    if (file.write(bytes) != bytes.size() || !file.flush()) return file.errorString();
    file.close();
    return QString();
}

// The rows the loader's log says it loaded; -1 when it says nothing of them.
qint64 LoggedRows(const QString& log)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    static const QRegularExpression loaded(QStringLiteral("(\\d+) Rows? successfully loaded"));
    const QRegularExpressionMatch m = loaded.match(QString::fromLocal8Bit(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

}  // namespace

ImportResult ImportDataFromTxt(const QString& textFile, const QString& table, const RowCheck& check,
                               const QStringList& replacing, const FieldsCheck& surely, const MeterSpan& progress)
{
    ImportResult result;
    QStringList columns;
    if (!IsTableName(table)) result.error = QStringLiteral("表名无效：") + table;
    else if (!TableColumns(table, columns))
        result.error = QStringLiteral("不能读取表") + table + QStringLiteral("的列：") + gDBTable.LastQueryReason();
    else if (!QFileInfo(textFile).isReadable()) result.error = textFile + QStringLiteral(": 不能读取");
    else if (const Dialect::TakeIn takeIn = CurrentDialect().takeIn; takeIn == Dialect::TakeIn::Copy)
        result = ImportByCopy(textFile, table, columns, check, surely, progress);
    else
        result = ImportByStatements(textFile, table, columns, check,
                                    takeIn == Dialect::TakeIn::InPlace ? replacing : QStringList(), surely, progress);
    RepaintDuringWork();
    return result;
}

QString WorkTableOf(const QString& table) { return QStringLiteral("TMP") + table.toUpper(); }

WorkTableLoad::WorkTableLoad(const TableRules& rules, const BulkLoader& loader)
    : rules_(rules), loader_(loader), mark_(10 * int(QRandomGenerator::system()->bounded(1, 10000)))
{}

WorkTableLoad::~WorkTableLoad()
{
    if (loaded_) gDBTable.ExecUpdate(QStringLiteral("delete from ") + WorkTableOf(rules_.table) + Marked({0, 1}));
}

QString WorkTableLoad::Marked(const QList<int>& kinds) const
{
    QStringList marked;
    for (int kind : kinds) marked << QString::number(mark_ + kind);
    return QStringLiteral(" where RPTTYPE in (") + marked.join(QLatin1Char(',')) + QLatin1Char(')');
}

ImportResult WorkTableLoad::Prepare(const QString& textFile, const RowCheck& check, const MeterSpan& progress)
{
    ImportResult result;
    rows_ = 0;
    QString failed;
    const QString scratch = ScratchFolder(&failed);
    if (scratch.isEmpty()) {
        result.error = failed;
        return result;
    }
    data_ = std::make_unique<QTemporaryFile>(scratch + QStringLiteral("/loader-XXXXXX.dat"));
    if (!data_->open()) {
        result.error = data_->fileName() + QStringLiteral(": ") + data_->errorString();
        return result;
    }
    const int kindColumn = rules_.Column(QStringLiteral("RPTTYPE"));
    AnsiEncoder encoder;
    QString line;
    QByteArray bytes;
    bool written = true;
    const qint64 size = QFileInfo(textFile).size();
    qint64 through = 0;
    const auto take = [&](int number, const QVariantList& row) {
        if (check)
            if (QString reason = check(number, row); !reason.isEmpty()) return reason;
        line.truncate(0);
        for (qsizetype c = 0; c < row.size(); ++c)
            AddMemberField(line, c == kindColumn && !row[c].isNull() ? QVariant(row[c].toLongLong() + mark_) : row[c]);
        EndMemberLine(line);
        bytes.truncate(0);
        if (!encoder.Append(line, bytes)) return QStringLiteral("含有GBK编码以外的字符");
        if (data_->write(bytes) != bytes.size()) {
            written = false;
            return data_->errorString();
        }
        ++rows_;
        progress.Done(through, size);
        return QString();
    };
    result.error = ForEachMemberRow(textFile, take, &through);
    // Closed, not removed: the loader reads it by its name.
    if (result.error.isEmpty() && !data_->flush()) written = false;
    data_->close();
    if (!written) result.error = data_->fileName() + QStringLiteral(": ") + data_->errorString();
    else if (!result.error.isEmpty()) result.badLine = true;
    else result.rows = int(rows_);
    return result;
}

// The loader runs as a session of its own: it fills the work table while the program holds no
// lock, and counts only when it ended by itself, wrote no bad file and logged every row.
ImportResult WorkTableLoad::Load()
{
    ImportResult result;
    const QString table = rules_.table.toLower(), work = WorkTableOf(table);
    if (!data_) {
        result.error = QStringLiteral("没有为表") + table + QStringLiteral("准备装载数据");
        return result;
    }
    loaded_ = true;
    // A load of a killed run may have had the same mark.
    if (!gDBTable.ExecUpdate(QStringLiteral("delete from ") + work + Marked({0, 1}))) {
        result.error = QStringLiteral("不能清理表") + work + QStringLiteral("：") + gDBTable.LastUpdateReason();
        return result;
    }
    CreateFolder(ProgramPath(QStringLiteral("log/imp")));
    const QString bad = ImpFile(work, QStringLiteral(".bad")), log = ImpFile(work, QStringLiteral(".log"));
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
    else result.rows = int(rows_);
    RepaintDuringWork();
    return result;
}

bool WorkTableLoad::Move(const QStringList& units, const QList<int>& kinds, QString& error)
{
    const QString table = rules_.table.toLower(), work = WorkTableOf(table);
    const QString where = Marked(kinds) + QStringLiteral(" and ") + SqlInCondition(QStringLiteral("UNITID"), units);
    QStringList columns = rules_.Names();
    const QString into = columns.join(QLatin1Char(','));
    columns[rules_.Column(QStringLiteral("RPTTYPE"))] = QStringLiteral("RPTTYPE-") + QString::number(mark_);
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
    loader.setProcessChannelMode(QProcess::ForwardedChannels);
    loader.start(program_, {QStringLiteral("parfile=") + parameterFile});
    if (!loader.waitForStarted(-1)) {
        error = QStringLiteral("不能启动数据装载程序：") + loader.errorString();
        return false;
    }
    // A load of many rows takes minutes: the windows repaint meanwhile.
    while (!loader.waitForFinished(50) && loader.state() != QProcess::NotRunning) RepaintDuringWork();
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
    static const LoaderProcess loader;
    return loader;
}

QString GenControlFile(const QString& dataFile, const QString& table)
{
    QStringList columns;
    if (!TableColumns(table, columns)) return QStringLiteral("不能读取表") + table + QStringLiteral("的列：") + gDBTable.LastQueryReason();
    const QString infile = ResolvePath(dataFile);
    QString text = QStringLiteral("Load Data\r\ninfile '") + infile + QStringLiteral("'\r\nbadfile '") + table +
                   QStringLiteral(".bad'\r\nappend into table ") + table +
                   QStringLiteral("\r\nfields terminated by '|'\r\ntrailing nullcols\r\n(\r\n");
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
