/*
 * Keeps passwords out of the SQL conditions and hands them to the writing statements in stored
 * form. Insert and Update send a copy whose password has been hashed; Selects fetches by the other
 * properties and then drops the rows whose password does not verify, and Deletes builds on that
 * result. CheckPassword asks the server first and otherwise reads the operator and verifies here.
 */
#include "framework/Operators.h"

#include "appcore/ErrorTrap.h"
#include "db/DBTable.h"
#include "db/ServerRights.h"
#include "db/SqlText.h"
#include "platform/PasswordHash.h"

#include <QStringList>
#include <limits>

const TableDesc& COperator::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("OPERATOR"),
        .props = {KeyColumn("OperatorId", "Operatorid"), Column("OperatorName"), Column("PW"), Column("Status")},
        .selectAllOrder = QStringLiteral("Operatorid"),
        .selectsOrder = QStringLiteral("Operatorid"),
    };
    return d;
}

namespace {

// The entity as it is written: a password in its stored form.
std::shared_ptr<COperator> WithStoredPassword(const COperator& op)
{
    // Works on a clone, so the caller's record keeps the password as it was given.
    std::shared_ptr<COperator> copy = op.Clone();
    if (op.IsSet(COperator::kOperatorPW)) {
        const QString pw = op.OperatorPW().toString();
        // A record read back already holds the stored form; hashing it again would lose the password.
        if (!IsPasswordHash(pw)) copy->SetOperatorPW(HashPassword(pw));
    }
    return copy;
}

bool PasswordMatches(const QVariant& stored, const QVariant& given)
{
    // An operator without a stored password matches nothing, not even an empty one.
    return stored.isValid() && VerifyPassword(given.toString(), stored.toString());
}

}  // namespace

bool COperatorDAO::Insert(const COperator& condValue) const
{
    return entity_detail::Write(QStringLiteral("[Insert]:"),
                                [&] { return std::optional(EntitySql::Insert(*WithStoredPassword(condValue))); });
}

bool COperatorDAO::Update(const COperator& condValue) const
{
    return entity_detail::Write(QStringLiteral("[Update]:"),
                                [&] { return EntitySql::Update(*WithStoredPassword(condValue)); });
}

bool COperatorDAO::Selects(const COperator& condValue, List& retColl, const QString& orderBy) const
{
    const bool byPassword = condValue.IsSet(COperator::kOperatorPW);
    std::shared_ptr<COperator> example = condValue.Clone();
    // Clears the password in the example only; condValue still holds it for the check below.
    example->SetOperatorPW(QVariant());
    List rows;
    if (!Read(QStringLiteral("[Selects]:"), [&] { return EntitySql::Selects(*example, orderBy); }, rows)) return false;
    if (byPassword) {
        // Verifying runs in a trap of its own because Read has already ended; if it fails, retColl
        // stays untouched.
        const bool checked = entity_detail::Run(QStringLiteral("[Selects]:"), [&] {
            std::erase_if(rows, [&](const Ptr& r) { return !PasswordMatches(r->OperatorPW(), condValue.OperatorPW()); });
            return true;
        });
        if (!checked) return false;
    }
    retColl = std::move(rows);
    return true;
}

bool COperatorDAO::Deletes(const COperator& condValue) const
{
    // Without a password the ordinary delete by condition is enough.
    if (!condValue.IsSet(COperator::kOperatorPW)) return EntityDAO::Deletes(condValue);
    // The rows whose password verifies, deleted by their keys in one statement.
    List matching;
    if (!Selects(condValue, matching)) return false;
    // Nothing to delete counts as success, and no statement is built from an empty id list.
    if (matching.empty()) return true;
    return entity_detail::Write(QStringLiteral("[Deletes]:"), [&] {
        QStringList ids;
        for (const Ptr& r : matching) ids << r->OperatorId().toString();
        return std::optional(QStringLiteral("DELETE FROM OPERATOR WHERE ") + SqlInCondition(QStringLiteral("OperatorId"), ids));
    });
}

QString COperatorDAO::GetMaxOperId(QString* why) const
{
    return ModelTrap(QStringLiteral("[GetMaxOperId]:"), QString(), why, [&] {
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(QStringLiteral("SELECT operatorid FROM OPERATOR"), rs, 3)) return QString();
        // The greatest id by number, whatever order the column's type sorts the ids in; ids that
        // are no whole number cannot be the greatest.
        qint64 max = 0;
        // Ids 9, 10 and A1 give 11, though a text sort would put 9 after 10. An empty table gives
        // 1.
        for (; !rs->Eof(); rs->MoveNext()) {
            bool ok = false;
            const qint64 id = rs->Fields(QStringLiteral("operatorid")).Text().trimmed().toLongLong(&ok);
            if (ok && id > max) max = id;
        }
        // Checked before adding, since max + 1 would overflow a signed number.
        if (max == std::numeric_limits<qint64>::max()) throw StandardError(kErrOverflow);
        return QString::number(max + 1);
    });
}

bool COperatorDAO::CheckPassword(const QVariant& operatorId, const QString& password) const
{
    // A clerk's role on a shared server does not read the stored passwords: the server compares.
    std::optional<bool> onServer;
    // The result of Run tells only whether the question could be put; the answer itself comes back
    // in onServer, which stays empty when the comparison has to be made here.
    if (!entity_detail::Run(QStringLiteral("[CheckPassword]:"), [&] {
            onServer = OperatorPasswordOnServer(operatorId.toString(), password);
            return true;
        }))
        return false;
    // A "no" from the server is final and does not lead to the comparison below.
    if (onServer) return *onServer;
    COperator key;
    key.SetOperatorId(operatorId);
    Ptr found;
    // An unknown operator gives false, just like a wrong password.
    if (!SelectByPK(key, found)) return false;
    return entity_detail::Run(QStringLiteral("[CheckPassword]:"),
                              [&] { return PasswordMatches(found->OperatorPW(), password); });
}
