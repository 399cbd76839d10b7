#pragma once
#include "db/StoredField.h"

#include <QByteArrayView>
#include <QSqlError>
#include <QString>
#include <QStringDecoder>
#include <QVariant>
#include <array>
#include <functional>
#include <vector>

class QSqlDatabase;
class TextPack;
struct sqlite3;
struct sqlite3_stmt;

// A statement run on the handle of the local SQLite connection itself. The generic driver keeps
// every bound value and every fetched column of a row in variants and names each positional place
// anew for every bind; for a save or a fill of many rows that costs more than the database's own
// work. Values go in and come out as the driver gives them (integers as qint64, NULL as a null
// text), so callers cannot tell the paths apart. Only DBStatement and DBCursor use it.
class SqliteStatement {
public:
    // The handle of db when it is an open connection of the SQLite driver and that driver runs on
    // the SQLite library this program links; nullptr otherwise (the caller then uses the driver).
    static sqlite3* HandleOf(const QSqlDatabase& db);
    // Ends every live statement; the connection refuses to close while one is open.
    static void FinalizeAll();
    // Before the program's first connection: each connection is used by the thread that opened
    // it only, and the library keeps no count of its memory, so that a bound value or a run of a
    // statement takes no lock. Once the library runs, it keeps what it had.
    static void ConfigureLibrary();
    // Lets the windows repaint while a statement of the connection runs long (RepaintWhenDue): a
    // delete, a grouped count or a sort of a province's lines is one step of the library that
    // takes a good part of a second, as long as a wait on the server, which repaints too.
    static void RepaintDuringStatements(sqlite3* db);

    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // False with the database's reason in Error().
    bool Prepare(sqlite3* db, const QString& sql);
    // Takes over a statement that another thread prepared and ran on a connection of its own
    // (ReadAhead); released runs once it is finalized, which hands that connection back.
    void Adopt(sqlite3* db, sqlite3_stmt* stmt, std::function<void()> released);
    // The value of the place at index (0 first) for the next run; a null variant is NULL.
    void Bind(int index, const QVariant& value);
    // A text for the place, never NULL.
    void BindText(int index, QStringView text);
    // Runs to the next row: true with a row; false when there is none or the run failed (Failed()).
    // A run that ends or fails is reset, so new values can be bound at once.
    bool Step();
    bool Failed() const { return failed_; }
    const QSqlError& Error() const { return error_; }
    // Ends a run that stopped at a row.
    void Reset();

    int Columns() const;
    QString ColumnName(int column) const;
    // The column of the current row.
    QVariant Value(int column) const;
    // The same as Value(column).toString() gives it, without a variant; false for NULL.
    bool Text(int column, QString& text) const;
    // The same as the database holds it.
    StoredField Stored(int column) const;
    // The column of a statement's current row as the database holds it, on whichever thread runs it.
    static StoredField StoredOf(sqlite3_stmt* stmt, int column);
    // Texts read from now on are made in pack (nullptr: each on its own), for a reader that keeps
    // every text it reads.
    void PackTexts(TextPack* pack) { pack_ = pack; }

private:
    void Finalize();
    // A text column of the current row, decoded once for a run of equal values.
    const QString& DecodedText(int column) const;
    bool Fail(const QSqlError& error);
    // Binds a text at the place (1 first); the database's result code.
    int TextAt(int place, QStringView text);
    // The text bound at index as UTF-8, in that place's own buffer.
    QByteArrayView Utf8Of(int index, QStringView text);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    std::function<void()> released_;
    std::vector<QVariant> bound_;           // keeps the bound blobs alive until the run
    std::vector<std::vector<char>> texts_;  // the bound texts, per place
    QString bindError_;
    QSqlError error_;
    mutable std::vector<QChar> scratch_;
    // Kept for the statement; each text decoded whole, as the driver decodes it.
    mutable QStringDecoder decoder_{QStringDecoder::Utf8, QStringConverter::Flag::Stateless};
    // Per column texts handed out lately, each with the bytes it was decoded from, in the slot of
    // those bytes' hash: a column of a handful of values (codes, class names) decodes each once.
    struct HeldText {
        bool read = false;
        std::vector<char> bytes;
        QString text;
    };
    using ColumnTexts = std::array<HeldText, 32>;
    mutable std::vector<ColumnTexts> readTexts_;
    TextPack* pack_ = nullptr;
    bool failed_ = false;
};
