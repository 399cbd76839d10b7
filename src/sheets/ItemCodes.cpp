/*
 * Translates the gain/loss and handling types between their codes and names, and looks up asset
 * classes and accounts in CodeTable. The type translations pair entries by their position in two
 * lists. TranAssetType asks the database, and AllAssetsList limits its search to the tables that
 * suit the code or the kind.
 */
#include "sheets/ItemCodes.h"

#include "appcore/ErrorTrap.h"
#include "db/CodeTables.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "cell/CellFormula.h"

namespace {

const QStringList kCodes = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};

// Both lists must have the same length and order: "损失" is second among the names, so it gives "1",
// and "1" gives it back. Empty and unknown texts both give an empty result.
QString Translate(const QString& text, bool codeToName, const QStringList& names)
{
    const QStringList& from = codeToName ? kCodes : names;
    const QStringList& to = codeToName ? names : kCodes;
    const qsizetype i = text.isEmpty() ? -1 : from.indexOf(text);
    return i < 0 ? QString() : to[i];
}

const QString kFixedAssetTables = QStringLiteral(
    "'artsptequassets' , 'culequassets', 'elecomequassets', 'furnitureassets', 'instruequassets', 'realtyassets', "
    "'speequassets', 'uniequassets', 'vehicleassets','wiringassets'");
const QString kAdministrativeAccounts = QStringLiteral("'xzkm1' , 'xzkm2', 'xzkm3','xzkm4'");
const QString kInstitutionAccounts = QStringLiteral("'sykm1', 'sykm2', 'sykm3', 'sykm4', 'sykm5', 'sykm6'");

}  // namespace

QString AllAssetsList(bool byCode, const QString& code, const QString& kind)
{
    // A fixed-asset code is the same for both kinds, so kind plays no part here.
    if (byCode && IsFixedAssetCode(code)) return QLatin1Char('(') + kFixedAssetTables + QLatin1Char(')');
    QString accounts;
    if (kind.isEmpty())
        accounts = kAdministrativeAccounts + QStringLiteral(", ") + kInstitutionAccounts;
    else if (kind == QLatin1String("0"))
        accounts = kAdministrativeAccounts;
    else
        accounts = kInstitutionAccounts;
    if (byCode) return QLatin1Char('(') + accounts + QLatin1Char(')');
    // Each search has one fixed text: the institution accounts follow the fixed-asset classes
    // after a blank, the administrative ones without.
    const QString separator = accounts == kInstitutionAccounts ? QStringLiteral(", ") : QStringLiteral(",");
    return QLatin1Char('(') + kFixedAssetTables + separator + accounts + QLatin1Char(')');
}

const QStringList& PalTypeNames()
{
    static const QStringList names = {QStringLiteral("盘盈"), QStringLiteral("损失"), QStringLiteral("挂账")};
    return names;
}

const QStringList& DplTypeNames()
{
    static const QStringList names = {QStringLiteral("单位处理"), QStringLiteral("部门处理"), kDplTypeMinistry};
    return names;
}

// The last item ends with a line break too.
QString DropListItems(const QStringList& names)
{
    QString items;
    for (const QString& n : names) items += n + QStringLiteral("\r\n");
    return items;
}

QString TranPalType(const QString& text, bool codeToName) { return Translate(text, codeToName, PalTypeNames()); }

QString TranDplType(const QString& text, bool codeToName) { return Translate(text, codeToName, DplTypeNames()); }

// Fixed-asset classes have purely numeric codes, while account codes such as xzkm103 begin with
// letters.
bool IsFixedAssetCode(const QString& code) { return IsNumericText(code); }

// Both input and output: the code or name to look for is read from codeTable, which then points to
// another object. Other holders of the old object do not see the change.
AssetLookup TranAssetType(std::shared_ptr<CCodeTable>& codeTable, const QString& kind, bool byCode, QString* why)
{
    return ModelTrap(QStringLiteral("[TranAssetType]:"), AssetLookup::Failed, why, [&] {
        // A null pointer is reported through the trap and gives Failed.
        if (!codeTable) throw StandardError(kErrNoObject);
        const QString value = (byCode ? codeTable->Code() : codeTable->Name()).toString();
        const QString sql = QStringLiteral("SELECT * FROM CodeTable WHERE ") +
                            (byCode ? QStringLiteral("Code=") : QStringLiteral("name=")) + SqlQuote(value) +
                            QStringLiteral(" AND CodeTableID in ") + AllAssetsList(byCode, value, kind);
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(sql, rs, 3)) return AssetLookup::Failed;
        if (rs->Eof()) {
            // An empty object replaces the caller's, so nothing of the search value remains; after
            // Failed the caller still has its own.
            codeTable = std::make_shared<CCodeTable>();
            return AssetLookup::NotFound;
        }
        // The row is read into a new object, so an error while reading leaves the caller's as it
        // was. Only the first matching row is used.
        auto found = std::make_shared<CCodeTable>();
        entity_detail::ReadRow(*rs, *found);
        codeTable = found->Clone();
        return AssetLookup::Found;
    });
}
