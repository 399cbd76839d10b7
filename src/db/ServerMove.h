#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

// A county whose local database file has grown past what one clerk's machine serves moves it onto
// a PostgreSQL database, where its clerks then work together. Every table of the file travels:
// Quorvel's own, created as the program creates them on the server (its script for servers), and
// the inventory system's, created as the file declares them (ForPostgreSql), each table's rows by
// COPY with their texts, codes and amounts as the file holds them. A value the server's column
// would hold otherwise (an amount with more decimals than its column keeps) or refuse stops the
// move, naming the table, the row and the column. The move is one transaction: the server
// database ends with all of it or nothing.

struct ServerMove {
    // Empty when every row arrived; else why nothing was moved, in words.
    QString refusal;
    // The tables moved, in the order they went, each with its rows.
    std::vector<std::pair<QString, qint64>> tables;
    // What the file holds that holds no rows and was not carried (views, triggers), named.
    QStringList left;
};

// Moves the local database file onto the open connection of the gateway, which must be an empty
// PostgreSQL database (one that holds a row in any table is refused, naming those tables). The
// file is read as one snapshot and never written. moved, when given, is told each table as its
// rows have gone.
ServerMove MoveToServer(const QString& localFile,
                        const std::function<void(const QString& table, qint64 rows)>& moved = {});

// A statement written for the local database as PostgreSQL takes it: SQLite's COLLATE NOCASE has
// no counterpart there (codes compare as written), NUMBER is NUMERIC and DOUBLE is DOUBLE PRECISION.
QString ForPostgreSql(const QString& statement);
