#pragma once
#include "db/Entity.h"

// An operator of the report framework, a row of table OPERATOR. The password column holds only
// the password's stored form (a salted hash): written from a password, it is hashed first.
class COperator : public EntityOf<COperator> {
public:
    enum Prop { kOperatorId, kOperatorName, kOperatorPW, kStatus };
    static const TableDesc& Description();

    QVariant OperatorId() const { return VariantAt(kOperatorId); }
    void SetOperatorId(const QVariant& v) { SetValue(kOperatorId, v); }
    QVariant OperatorName() const { return VariantAt(kOperatorName); }
    void SetOperatorName(const QVariant& v) { SetValue(kOperatorName, v); }
    // A password to store or to look for, or the stored form read back.
    QVariant OperatorPW() const { return VariantAt(kOperatorPW); }
    void SetOperatorPW(const QVariant& v) { SetValue(kOperatorPW, v); }
    QVariant Status() const { return VariantAt(kStatus); }
    void SetStatus(const QVariant& v) { SetValue(kStatus, v); }
};

// Passwords never reach SQL as text: Insert and Update write their stored form (a value already
// in that form, as read back, is written as it is), and a password among the conditions of
// Selects and Deletes is verified row by row against the stored form; a stored form given as the
// password matches nothing.
class COperatorDAO : private EntityDAO<COperator> {
public:
    using EntityDAO::Delete;
    using EntityDAO::getPKSql;
    using EntityDAO::List;
    using EntityDAO::Ptr;
    using EntityDAO::SelectAll;
    using EntityDAO::SelectByPK;

    bool Insert(const COperator& condValue) const;
    bool Update(const COperator& condValue) const;
    bool Deletes(const COperator& condValue) const;
    bool Selects(const COperator& condValue, List& retColl, const QString& orderBy = QString()) const;

    // The id for the next operator: the greatest numeric id plus one ("1" for none). The empty
    // text when the ids cannot be read or the next would overflow: a run-time error is logged and
    // its words left in why (cleared at entry) for the caller to tell, its box shown here without
    // why. Nothing is reserved: two calls without an insert between them give the same id.
    QString GetMaxOperId(QString* why = nullptr) const;
    // Whether the operator exists and the password is theirs.
    bool CheckPassword(const QVariant& operatorId, const QString& password) const;
};
