#pragma once
#include "appcore/ErrorTrap.h"
#include "db/DBTable.h"

#include <QString>
#include <QVariant>

// What the files of the batch calculator (its heads, its work table and its runs over units) share
// and nothing outside them uses.
namespace formulanew {

// A query the gateway refused; the gateway has reported it, so the head gives false without a
// second message. Not a std::exception, so the traps let it through to the head's own catch.
struct QueryRefused {};

// Marks a run as active for its lifetime; a second one raises the error that its trap reports.
class RunGuard {
public:
    RunGuard();
    ~RunGuard();
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
};

// The rows of a query; QueryRefused when the gateway refused it.
RecordsetPtr Query(const QString& sql);
// Runs a statement; a run-time error with the gateway's reason when it was refused.
void Execute(const QString& sql);
// A number of the database, 0 when it is none.
double ToNumber(const QVariant& v);
// Field Val of the first row, a NULL read as 0; 0 without a row.
double FirstValue(const QString& sql);
// A field as text, as the gateway gives it.
QString Text(const Recordset& rs, const char* field);
inline QString IdText(qint64 n) { return QString::number(n); }

// Runs body under the logged trap of tag, the words of a caught error kept in failures; false
// after a trapped error or a refused query.
template <class F>
bool Trapped(CaughtFailures& failures, const QString& tag, F&& body)
{
    try {
        return failures.Trap(tag, false, std::forward<F>(body));
    } catch (const QueryRefused&) {
        return false;
    }
}

}  // namespace formulanew
