#include "exchange/BulkImport.h"

#include "appcore/Messages.h"
#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/TakeInRoad.h"
#include "exchange/PackageFormat.h"
#include "platform/HandOver.h"
#include "platform/ProgressText.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <deque>
#include <thread>
#include <utility>

namespace {

bool IsTableName(const QString& table)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(table).hasMatch();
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
    // The member's line of each row sent: in blocks, since moving millions of them to a larger
    // array at once would hold the windows still.
    std::deque<int> lines;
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

// A member's lines as the database's road puts them into the table.
struct MemberTableLines : TableLines {
    MemberTableLines(const QString& textFile, const QString& table, const QStringList& columns, const RowCheck& check,
                     const FieldsCheck& surely, const MeterSpan& progress, ImportResult& result)
        : textFile(textFile), table(table), columns(columns), check(check), surely(surely), progress(progress),
          result(result)
    {}
    void ByStatements(const QStringList& replacing) override
    {
        result = ImportByStatements(textFile, table, columns, check, replacing, surely, progress);
    }
    void ByCopy() override { result = ImportByCopy(textFile, table, columns, check, surely, progress); }

    const QString& textFile;
    const QString& table;
    const QStringList& columns;
    const RowCheck& check;
    const FieldsCheck& surely;
    const MeterSpan& progress;
    ImportResult& result;
};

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
    else {
        MemberTableLines lines{textFile, table, columns, check, surely, progress, result};
        CurrentDialect().takeInRoad().Put(lines, replacing);
    }
    RepaintDuringWork();
    return result;
}

namespace {

ImportResult ResultOf(const WorkRowsLoad::Step& step)
{
    ImportResult result;
    result.rows = int(step.rows);
    result.error = step.error;
    result.badLine = step.badLine;
    return result;
}

}  // namespace

WorkTableLoad::WorkTableLoad(const TableRules& rules, const BulkLoader& loader) : load_(rules.table, rules.Names(), loader)
{}

ImportResult WorkTableLoad::Prepare(const QString& textFile, const RowCheck& check, const MeterSpan& progress)
{
    const auto rows = [&](const std::function<QString(int, const QVariantList&)>& take, qint64* through) {
        return ForEachMemberRow(
            textFile,
            [&](int number, const QVariantList& row) {
                if (check)
                    if (QString reason = check(number, row); !reason.isEmpty()) return reason;
                return take(number, row);
            },
            through);
    };
    const auto lineOf = [](QString& line, const QVariantList& row) {
        for (const QVariant& value : row) AddMemberField(line, value);
        EndMemberLine(line);
    };
    return ResultOf(load_.Prepare(rows, lineOf, QFileInfo(textFile).size(), progress));
}

ImportResult WorkTableLoad::Load() { return ResultOf(load_.Load()); }
