/*
 * Gives named access to the five columns of a GlobalSysConfig row: each getter and setter passes
 * its Prop value to the inherited VariantAt or SetValue, so the class adds no data of its own.
 */
#pragma once
#include "db/Entity.h"

// One configuration item kept in the database, GlobalSysConfig.
class CGlobalSysConfig : public EntityOf<CGlobalSysConfig> {
public:
    // Counts from 0 in the order of the columns in Description(); a column added or moved there
    // needs the same change here.
    enum Prop { kSysCfgName, kSysCfgValue, kDefaultValue, kCommentMemo, kValidRange };
    static const TableDesc& Description();

    QVariant SysCfgName() const { return VariantAt(kSysCfgName); }
    void SetSysCfgName(const QVariant& v) { SetValue(kSysCfgName, v); }
    QVariant SysCfgValue() const { return VariantAt(kSysCfgValue); }
    void SetSysCfgValue(const QVariant& v) { SetValue(kSysCfgValue, v); }
    QVariant DefaultValue() const { return VariantAt(kDefaultValue); }
    void SetDefaultValue(const QVariant& v) { SetValue(kDefaultValue, v); }
    QVariant CommentMemo() const { return VariantAt(kCommentMemo); }
    void SetCommentMemo(const QVariant& v) { SetValue(kCommentMemo, v); }
    QVariant ValidRange() const { return VariantAt(kValidRange); }
    void SetValidRange(const QVariant& v) { SetValue(kValidRange, v); }
};

class CGlobalSysConfigDAO : public EntityDAO<CGlobalSysConfig> {};
