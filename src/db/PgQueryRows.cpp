#include "db/PgQueryRows.h"

#include "appcore/Globals.h"
#include "db/DBTableInternal.h"
#include "platform/ProgressText.h"

#include <QDate>
#include <QElapsedTimer>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {

// The server's type numbers of the columns the program reads.
enum TypeOid : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kTimeTz = 1266,
    kNumeric = 1700,
};

// The variant type Qt's driver gives a column of the server's type.
QMetaType TypeOf(Oid type)
{
    switch (type) {
    case kBool: return QMetaType::fromType<bool>();
    case kInt8: return QMetaType::fromType<qlonglong>();
    case kInt2:
    case kInt4:
    case kOid: return QMetaType::fromType<int>();
    case kNumeric:
    case kFloat4:
    case kFloat8: return QMetaType::fromType<double>();
    case kDate: return QMetaType::fromType<QDate>();
    case kTime:
    case kTimeTz: return QMetaType::fromType<QTime>();
    case kTimestamp:
    case kTimestampTz: return QMetaType::fromType<QDateTime>();
    case kBytea: return QMetaType::fromType<QByteArray>();
    default: return QMetaType::fromType<QString>();
    }
}

// A real in the server's text, its words for the values beyond the figures included.
double RealOf(const char* text, bool& ok)
{
    char* end = nullptr;
    const double d = std::strtod(text, &end);
    ok = end != text && *end == '\0';
    if (ok) return d;
    ok = true;
    if (qstricmp(text, "NaN") == 0) return std::nan("");
    if (qstricmp(text, "Infinity") == 0) return HUGE_VAL;
    if (qstricmp(text, "-Infinity") == 0) return -HUGE_VAL;
    ok = false;
    return 0;
}

// Whether the clerk stopped the last wait (the windows' thread's), and whether its bound cut the
// line.
thread_local bool gWaitStopped = false;
thread_local bool gWaitCut = false;

// How long a server is given to answer the clerk's stop with the statement's end.
constexpr qint64 kStopGraceMs = 800;

// The client's bound of a statement's wait where the settings give it no time limit.
constexpr qint64 kUnlimitedStatementSeconds = 3600;

// Asks the server to cancel what the connection runs. The request goes on a line of its own, which
// may hang as the connection's does: it is sent from a thread of its own and not waited for.
void AskServerToCancel(pg_conn* pg)
{
    PGcancel* cancel = PQgetCancel(pg);
    if (!cancel) return;
    std::thread([cancel] {
        char why[256];
        PQcancel(cancel, why, sizeof why);
        PQfreeCancel(cancel);
    }).detach();
}

// One wait on the server, bounded and stoppable: each turn repaints the windows when due, and
// past the deadline (or at the clerk's stop) asks the server to cancel, then cuts the line.
class ServerWait {
public:
    ServerWait()
        // The server's own limit answers first where the server still reads; the grace leaves it
        // the time, and the cancel request as long again.
        : limit_((gCommandTimeout > 0 ? qint64(gCommandTimeout) : kUnlimitedStatementSeconds) * 1000),
          grace_(std::clamp<qint64>(limit_ / 10, 1000, 10000))
    {
        waited_.start();
        gWaitStopped = false;
        gWaitCut = false;
    }

    // Waits for the socket to be ready for `events` (a turn at most); false when the connection
    // is gone, which its result then tells.
    bool Turn(pg_conn* pg, short events)
    {
        pollfd socket{PQsocket(pg), short(events | POLLIN), 0};
        if (poll(&socket, 1, int(std::max<qint64>(MsBeforeWaitRepaints(waited_), 1))) < 0 && errno != EINTR) return false;
        // Reading what came keeps a server that answers while it is sent to from blocking.
        if (!PQconsumeInput(pg)) return false;
        if (MsBeforeWaitRepaints(waited_) == 0) RepaintDuringWork();
        if (cutAt_ < 0 && (waited_.elapsed() >= limit_ + grace_ || stoppable_.StopRequested())) {
            gWaitStopped = stoppable_.StopRequested();
            // The clerk who stopped is not kept waiting: a server that has not taken the cancel
            // within a moment is not waited for (the transaction ends there once the line is cut).
            cutAt_ = waited_.elapsed() + (gWaitStopped ? std::min(grace_, kStopGraceMs) : grace_);
            AskServerToCancel(pg);
        } else if (cutAt_ >= 0 && waited_.elapsed() >= cutAt_) {
            // Read no more: the next read finds the connection closed, as a cut line would leave it.
            gWaitCut = true;
            ::shutdown(PQsocket(pg), SHUT_RDWR);
        }
        return true;
    }

private:
    const qint64 limit_, grace_;
    QElapsedTimer waited_;
    StoppableWait stoppable_;
    qint64 cutAt_ = -1;  // when the line is cut, once the server was asked to cancel
};

// Sends what is queued on a connection in its nonblocking mode, the wait bounded as any other.
bool Flushed(pg_conn* pg, ServerWait& wait)
{
    for (;;) {
        const int left = PQflush(pg);
        if (left <= 0) return left == 0;
        if (!wait.Turn(pg, POLLOUT)) return false;
    }
}

}  // namespace

PgSendsWithoutBlocking::PgSendsWithoutBlocking(pg_conn* pg) : pg_(pg), was_(PQisnonblocking(pg) == 1)
{
    if (!was_) PQsetnonblocking(pg_, 1);
}

PgSendsWithoutBlocking::~PgSendsWithoutBlocking()
{
    // Back to blocking only with nothing left to send: the switch would send it unbounded.
    if (!was_ && PQflush(pg_) == 0) PQsetnonblocking(pg_, 0);
}

bool AwaitSent(pg_conn* pg)
{
    // Most of a copy's chunks go at once: no wait to set up for them.
    if (PQflush(pg) == 0) return true;
    ServerWait wait;
    return Flushed(pg, wait);
}

void AwaitServer(pg_conn* pg)
{
    ServerWait wait;
    if (!Flushed(pg, wait)) return;
    while (PQisBusy(pg))
        if (!wait.Turn(pg, 0)) return;
}

pg_result* PgExec(pg_conn* pg, const std::function<int(pg_conn*)>& send)
{
    PgSendsWithoutBlocking nonblocking(pg);
    if (!send(pg)) return nullptr;
    AwaitServer(pg);
    // As the library's own run of a statement: the first failure, else the last result; a copy
    // that starts is the result at once.
    PGresult* kept = nullptr;
    while (PGresult* r = PQgetResult(pg)) {
        if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
            PQclear(r);
            continue;
        }
        PQclear(kept);
        kept = r;
        if (PQresultStatus(r) == PGRES_COPY_IN || PQresultStatus(r) == PGRES_COPY_OUT) break;
    }
    return kept;
}

pg_result* PgExec(pg_conn* pg, const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    return PgExec(pg, [&](pg_conn* c) { return PQsendQuery(c, text.constData()); });
}

bool ServerWaitStopped() { return gWaitStopped; }

bool ServerWaitCutTheLine() { return gWaitCut; }

void PgQueryRows::Clear::operator()(pg_result* r) const { PQclear(r); }

PgQueryRows::PgQueryRows() = default;
PgQueryRows::~PgQueryRows() = default;

bool PgQueryRows::Exec(pg_conn* pg, const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    return Collect(pg, [&](pg_conn* c) { return PQsendQuery(c, text.constData()); });
}

namespace {

// The values as the client library takes them: a text each, null for NULL.
struct ParamTexts {
    explicit ParamTexts(const PgParams& params)
    {
        values.reserve(params.size());
        for (const auto& p : params) values.push_back(p ? p->constData() : nullptr);
    }
    std::vector<const char*> values;
};

}  // namespace

bool PgQueryRows::Exec(pg_conn* pg, const QString& sql, const PgParams& params)
{
    const QByteArray text = sql.toUtf8();
    const ParamTexts values(params);
    return Collect(pg, [&](pg_conn* c) {
        return PQsendQueryParams(c, text.constData(), int(params.size()), nullptr, values.values.data(), nullptr,
                                 nullptr, 0);
    });
}

bool PgQueryRows::Prepare(pg_conn* pg, const QByteArray& name, const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    return Collect(pg, [&](pg_conn* c) { return PQsendPrepare(c, name.constData(), text.constData(), 0, nullptr); });
}

bool PgQueryRows::ExecPrepared(pg_conn* pg, const QByteArray& name, const PgParams& params)
{
    const ParamTexts values(params);
    return Collect(pg, [&](pg_conn* c) {
        return PQsendQueryPrepared(c, name.constData(), int(params.size()), values.values.data(), nullptr, nullptr, 0);
    });
}

bool PgQueryRows::Collect(pg_conn* pg, const std::function<int(pg_conn*)>& send)
{
    result_.reset(PgExec(pg, send));
    const PGresult* r = result_.get();
    if (r && (PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK)) return true;
    const QString state = QString::fromLatin1(r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr);
    // With the state after the server's words, as Qt's driver gives them.
    const QString words = (QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(pg)) +
                           (r ? QStringLiteral("(%1)").arg(state) : QString()))
                              .trimmed();
    error_ = QSqlError(QString(), words, QSqlError::StatementError, state);
    result_.reset();
    return false;
}

std::optional<QByteArray> PgParamText(const QVariant& value)
{
    if (IsNullValue(value)) return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::QByteArray: return QByteArray("\\x") + value.toByteArray().toHex();
    case QMetaType::Bool: return QByteArray(value.toBool() ? "t" : "f");
    case QMetaType::QDateTime: return value.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
    default: return value.toString().toUtf8();
    }
}

int PgQueryRows::Rows() const { return result_ ? PQntuples(result_.get()) : 0; }
QByteArray PgQueryRows::Status() const { return result_ ? QByteArray(PQcmdStatus(result_.get())) : QByteArray(); }
int PgQueryRows::RowsAffected() const { return result_ ? QByteArray(PQcmdTuples(result_.get())).toInt() : 0; }
int PgQueryRows::Columns() const { return result_ ? PQnfields(result_.get()) : 0; }
QString PgQueryRows::ColumnName(int column) const { return QString::fromUtf8(PQfname(result_.get(), column)); }

StoredField PgQueryRows::Stored(int row, int column) const
{
    StoredField f;
    const PGresult* r = result_.get();
    if (PQgetisnull(r, row, column)) return f;
    const char* text = PQgetvalue(r, row, column);
    const int size = PQgetlength(r, row, column);
    f.bytes = QByteArrayView(text, size);
    f.kind = StoredField::Kind::Text;
    switch (PQftype(r, column)) {
    case kInt2:
    case kInt4:
    case kInt8:
        if (std::from_chars(text, text + size, f.integer).ec == std::errc()) f.kind = StoredField::Kind::Integer;
        break;
    case kFloat4:
    case kFloat8: {
        bool ok = false;
        f.real = RealOf(text, ok);
        if (ok) f.kind = StoredField::Kind::Real;
        break;
    }
    case kBytea: f.kind = StoredField::Kind::Blob; break;  // in the server's hex form
    default: break;
    }
    return f;
}

bool PgQueryRows::TextAsGiven(int column) const
{
    const Oid type = PQftype(result_.get(), column);
    switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
    case kNumeric: return true;
    default: return TypeOf(type) == QMetaType::fromType<QString>();
    }
}

QVariant PgQueryRows::Value(int row, int column) const
{
    const PGresult* r = result_.get();
    const Oid type = PQftype(r, column);
    if (PQgetisnull(r, row, column)) return QVariant(TypeOf(type));
    const char* text = PQgetvalue(r, row, column);
    const QByteArrayView bytes(text, PQgetlength(r, row, column));
    switch (type) {
    case kBool: return QVariant(text[0] == 't');
    case kInt8:
        if (text[0] == '-') return QVariant(bytes.toLongLong());
        return QVariant(bytes.toULongLong());
    case kInt2:
    case kInt4:
    case kOid: return QVariant(bytes.toInt());
    // The connection asks for decimals in their digits (high precision).
    case kNumeric: return QVariant(QString::fromLatin1(bytes));
    case kFloat4:
    case kFloat8: {
        bool ok = false;
        const double d = RealOf(text, ok);
        return ok ? QVariant(d) : QVariant();
    }
    case kDate: return QVariant(QDate::fromString(QString::fromLatin1(bytes), Qt::ISODate));
    case kTime:
    case kTimeTz: return QVariant(QTime::fromString(QString::fromLatin1(bytes), Qt::ISODate));
    case kTimestamp:
    case kTimestampTz:
        return QVariant(QDateTime::fromString(QString::fromLatin1(bytes).replace(QLatin1Char(' '), QLatin1Char('T')),
                                              Qt::ISODate));
    case kBytea: {
        size_t length = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        QByteArray data(reinterpret_cast<const char*>(raw), qsizetype(length));
        PQfreemem(raw);
        return QVariant(data);
    }
    default: return QVariant(QString::fromUtf8(bytes));
    }
}
