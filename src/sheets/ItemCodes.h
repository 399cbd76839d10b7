#pragma once
#include <QString>
#include <QStringList>
#include <memory>

class CCodeTable;

// The three coded facts of a detail line. The sheets show names, TBLDETAIL stores codes.
// PALTYPE (gain/loss, stored as code text): "0" 盘盈, "1" 损失, "2" 挂账.
// DPLTYPE (handling, stored as a number): "0" 单位处理, "1" 部门处理, "2" 财政部处理.
// ASSETSTYPE: the Code of a CodeTable row of the fixed-asset class tables (numeric codes) or of
// the account tables xzkm1-4 / sykm1-6 (codes "xzkm101", "sykm117", ...).

// The names in code order, also the items of the detail sheet's drop-down lists.
const QStringList& PalTypeNames();
const QStringList& DplTypeNames();
inline const QString kDplTypeMinistry = QStringLiteral("财政部处理");
// The items of a drop-down list as the control takes them: each followed by CR LF.
QString DropListItems(const QStringList& names);

// Code to name (codeToName true) or name to code. Exact comparison, no trimming: anything that is
// not one of the three codes or names, the empty text included, gives the empty text.
QString TranPalType(const QString& text, bool codeToName);
QString TranDplType(const QString& text, bool codeToName);

// The pseudo code-table identifier for the asset classes and accounts a search covers.
inline const QString kAllAssets = QStringLiteral("allassets");

// What a look-up of an asset class gave.
enum class AssetLookup { Found, NotFound, Failed };
// Looks an asset class or account up in CodeTable, by the entity's Code (byCode) or by its Name,
// among the tables the kind allows ("0" administrative, "1" institution, "" both): a numeric code
// among the fixed-asset classes, any other code among the kind's account tables, a name among
// both. Found: the entity becomes a copy of the first row. Not found: the entity becomes a new
// one with every property unset. Failed: the entity as it was; a query the database refused has
// been told by the gateway, a run-time error is logged and its words are in why (empty when told
// already) for the window to tell; without why its box shows here.
AssetLookup TranAssetType(std::shared_ptr<CCodeTable>& codeTable, const QString& kind, bool byCode,
                          QString* why = nullptr);
// The list of code tables that `allassets` stands for in one search, "(" ... ")".
QString AllAssetsList(bool byCode, const QString& code, const QString& kind);
// Whether a code is a fixed-asset class (numeric) rather than an account.
bool IsFixedAssetCode(const QString& code);
