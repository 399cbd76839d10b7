#pragma once
#include "db/Entity.h"
#include "framework/UnitExtInfo.h"

// A unit of the framework's unit table Unit (the inventory system's unit list), with its
// extension attributes for one report set and department in UnitExtInfo, held by reference.
class CUnit : public EntityOf<CUnit> {
public:
    enum Prop { kUnitID, kUnitName, kUnitType, kGrade, kCGrade, kUnitAtt, kFatherID, kTradeFatherID, kIsValid, kAdmDivCode, kOrgCode, kAgencyCode, kSubjection, kUnitAccountInst, kIndCode, kStoreCode, kUnitBaseKind, kFinanceSubjection, kBgtLevelCode, kUnitExtInfo };
    static const TableDesc& Description();

    std::shared_ptr<CUnitExtInfo> UnitExtInfo() const { return std::static_pointer_cast<CUnitExtInfo>(ReferenceAt(kUnitExtInfo)); }
    void SetUnitExtInfo(std::shared_ptr<CUnitExtInfo> ext) { SetValue(kUnitExtInfo, EntityPtr(std::move(ext))); }

    // One attribute as text by its key name (UNITID ... BGTLEVELCODE, DEPTID, PARAM1 to PARAM20,
    // YEAR1 to YEAR3, CURYEAR), without regard to case; the empty text for any other name. The
    // key is trimmed in place. DEPTID and PARAMn without extension record raise error 91.
    QString GetExtInfo(QString& key) const;

    QVariant UnitID() const { return VariantAt(kUnitID); }
    void SetUnitID(const QVariant& v) { SetValue(kUnitID, v); }
    QVariant UnitName() const { return VariantAt(kUnitName); }
    void SetUnitName(const QVariant& v) { SetValue(kUnitName, v); }
    QVariant UnitType() const { return VariantAt(kUnitType); }
    void SetUnitType(const QVariant& v) { SetValue(kUnitType, v); }
    qint32 Grade() const { return Int32At(kGrade); }
    void SetGrade(qint32 v) { SetValue(kGrade, v); }
    qint32 CGrade() const { return Int32At(kCGrade); }
    void SetCGrade(qint32 v) { SetValue(kCGrade, v); }
    qint32 UnitAtt() const { return Int32At(kUnitAtt); }
    void SetUnitAtt(qint32 v) { SetValue(kUnitAtt, v); }
    // Held in 16 bits: a value outside raises the overflow error and keeps the one held.
    qint32 IsValid() const { return Int16At(kIsValid); }
    void SetIsValid(qint32 v);
    QVariant FatherID() const { return VariantAt(kFatherID); }
    void SetFatherID(const QVariant& v) { SetValue(kFatherID, v); }
    QVariant TradeFatherID() const { return VariantAt(kTradeFatherID); }
    void SetTradeFatherID(const QVariant& v) { SetValue(kTradeFatherID, v); }
    qint32 AdmDivCode() const { return Int32At(kAdmDivCode); }
    void SetAdmDivCode(qint32 v) { SetValue(kAdmDivCode, v); }
    QVariant OrgCode() const { return VariantAt(kOrgCode); }
    void SetOrgCode(const QVariant& v) { SetValue(kOrgCode, v); }
    QVariant AgencyCode() const { return VariantAt(kAgencyCode); }
    void SetAgencyCode(const QVariant& v) { SetValue(kAgencyCode, v); }
    QVariant Subjection() const { return VariantAt(kSubjection); }
    void SetSubjection(const QVariant& v) { SetValue(kSubjection, v); }
    QVariant UnitAccountInst() const { return VariantAt(kUnitAccountInst); }
    void SetUnitAccountInst(const QVariant& v) { SetValue(kUnitAccountInst, v); }
    QVariant IndCode() const { return VariantAt(kIndCode); }
    void SetIndCode(const QVariant& v) { SetValue(kIndCode, v); }
    QVariant StoreCode() const { return VariantAt(kStoreCode); }
    void SetStoreCode(const QVariant& v) { SetValue(kStoreCode, v); }
    QVariant UnitBaseKind() const { return VariantAt(kUnitBaseKind); }
    void SetUnitBaseKind(const QVariant& v) { SetValue(kUnitBaseKind, v); }
    QVariant FinanceSubjection() const { return VariantAt(kFinanceSubjection); }
    void SetFinanceSubjection(const QVariant& v) { SetValue(kFinanceSubjection, v); }
    QVariant BgtLevelCode() const { return VariantAt(kBgtLevelCode); }
    void SetBgtLevelCode(const QVariant& v) { SetValue(kBgtLevelCode, v); }
};

// The texts of the unit selections with extension attributes.
namespace FrameworkUnitSql {
// The extension rows of one unit, the chosen one last.
QString ExtensionOfUnit(const CUnit& condValue, qint32 rsid, const QString& deptid);
// The valid units that match condValue; on Oracle within the tree that startUnitId names.
QString UnitsWithExtension(const CUnit& condValue, const QString& startUnitId);
// The extension rows of those units (the tree aside) with the owner's id as UnitKey, each
// unit's chosen row last.
QString ExtensionsOfUnits(const CUnit& condValue, qint32 rsid, const QString& deptid);
}  // namespace FrameworkUnitSql

// The data access of table Unit. It sees valid units only (IsValid 1): the key condition, the
// lists and the lookups all require it. Report set 0 and an empty department select the
// extension rows of every set and department; where several rows match, the last one in the
// order report set, department is taken. A unit without extension row carries a new, empty one.
class CUnitDAO : public EntityDAO<CUnit> {
public:
    // The valid unit of condValue's UnitID with its extension attributes. condValue and
    // returnValue may be the same record.
    bool SelectByPK(const CUnit& condValue, Ptr& returnValue, qint32 rsid = 0, const QString& deptid = QString()) const;
    // The valid units that match condValue's set properties (IsValid aside), in UnitID order, each
    // with its extension attributes. On Oracle startUnitId limits the list to a tree: the empty
    // text the whole tree from its roots, "none" no tree, any other id that unit and those below.
    bool SelectExtInfo(const CUnit& condValue, qint32 rsid, List& retColl, const QString& startUnitId = QString(),
                       const QString& deptid = QString()) const;
    // The valid unit of condValue's UnitID, without extension attributes.
    bool SelectByPK2(const CUnit& condValue, Ptr& returnValue) const;
};
