#include "audit/BalanceChecks.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "audit/CheckRule.h"
#include "db/SqlText.h"
#include "platform/RuntimeError.h"
#include "sheets/CheckCell.h"
#include "sheets/SheetLayout.h"

#include <vector>

namespace {

// The item rows of a kind: the operands subtracted from the asset-side total, and the net-asset
// total on the right.
struct BalanceItems {
    std::vector<int> left;  // asset-side total first
    int right;
};

const BalanceItems& Items(qint16 kind)
{
    static const BalanceItems administrative{{15, 16, 28}, 24};
    static const BalanceItems institution{{28, 29, 53, 55}, 43};
    if (kind == 0) return administrative;
    if (kind == 1) return institution;
    throw StandardError(kErrSubscript);
}

QString NullToZero(int dbType)
{
    switch (dbType) {
    case 1: return QStringLiteral("isnull");
    case 2: return QStringLiteral("nvl");
    default: return QStringLiteral("ifnull");
    }
}

// The amount each check sums; Oracle's institution statements spell the columns in lower case.
QString Amount(int check, int dbType, qint16 kind)
{
    static const QStringList upper = {"unitarddpl+deptarddpl+reqdpl", "UNITARDDPL", "DEPTARDDPL", "REQDPL"};
    static const QStringList lower = {"unitarddpl+deptarddpl+reqdpl", "unitarddpl", "deptarddpl", "reqdpl"};
    return (dbType == 2 && kind == 1 ? lower : upper).at(check);
}

QString SumOf(const QString& nz, const QString& amount, int item, const QString& unitId, qint16 kind)
{
    return nz + QStringLiteral("(sum(") + amount + QStringLiteral("),0) as vu from tblasde where pjpos=") +
           QString::number(item) + QStringLiteral(" and unitid=") + SqlQuote(unitId) + QStringLiteral(" and rpttype=") +
           QString::number(kind);
}

}  // namespace

std::array<std::pair<QString, QString>, kBalanceCheckCount> BalanceQueries(int dbType, qint16 kind, const QString& unitId)
{
    const BalanceItems& items = Items(kind);
    const QString nz = NullToZero(dbType);
    std::array<std::pair<QString, QString>, kBalanceCheckCount> queries;
    for (int check = 0; check < kBalanceCheckCount; ++check) {
        const QString amount = Amount(check, dbType, kind);
        QString difference, from;
        for (size_t i = 0; i < items.left.size(); ++i) {
            const QChar alias = QLatin1Char(char('a' + i));
            difference += (i == 0 ? QString() : QStringLiteral("-")) + alias + QStringLiteral(".vu");
            from += (i == 0 ? QString() : QStringLiteral(",")) + QStringLiteral("(select ") +
                    SumOf(nz, amount, items.left[i], unitId, kind) + QStringLiteral(") ") + alias;
        }
        queries[check] = {QStringLiteral("select (") + difference + QStringLiteral(") as vu from ") + from,
                          QStringLiteral("select ") + SumOf(nz, amount, items.right, unitId, kind)};
    }
    return queries;
}

const QStringList& BalanceMessages(qint16 kind)
{
    static const QStringList administrative = {
        "资产部类“单位已处理”加“部门已处理”加“申报处理”减去负债合计的“单位已处理”减“部门已处理”减“申报处理”减预收下年经费的“单位已处理”减“部门已处理”减“申报处理”应等于净资产合计的“单位已处理”加“部门已处理”加“申报处理”",
        "单位已处理数的资产部类合计减去单位已处理数的负债合计减去单位已处理数的预收下年经费应等于单位已处理数的净资产合计",
        "部门已处理数的资产部类合计减去部门已处理数的负债合计减去部门已处理数的预收下年经费应等于部门已处理数的净资产合计",
        "申报处理数的资产部类合计减去申报处理数的负债合计减去申报处理数的预收下年经费应等于申报处理数的净资产合计",
    };
    static const QStringList institution = {
        "资产部类“单位已处理”加“部门已处理”加“申报处理”减去负债合计的“单位已处理”减“部门已处理”减“申报处理”减预收下年补助和地勘工作拨款的“单位已处理”减“部门已处理”减“申报处理”应等于净资产合计的“单位已处理”加“部门已处理”加“申报处理”",
        "单位已处理数的资产部类合计减去单位已处理数的负债合计减去单位已处理数的预收下年补助减去单位已处理数的地勘工作拨款应等于单位已处理数的净资产合计",
        "部门已处理数的资产部类合计减去部门已处理数的负债合计减去部门已处理数的预收下年补助减去部门已处理数的地勘工作拨款应等于部门已处理数的净资产合计",
        "申报处理数的资产部类合计减去申报处理数的负债合计减去申报处理数的预收下年补助减去申报处理数的地勘工作拨款应等于申报处理数的净资产合计",
    };
    return kind == 0 ? administrative : institution;
}

bool chkValue2(CellBook& result, qint16 kind, const QString& unitId, const QString& unitName)
{
    return NoticeTrap(QStringLiteral("chkValue2"), false, [&] {
        const auto queries = BalanceQueries(gDBType, kind, unitId);
        bool passed = true;
        for (int check = 0; check < kBalanceCheckCount; ++check) {
            // Every check runs, also after a failed one.
            if (!CompareSides(result, queries[check].first, queries[check].second,
                              {unitName, SBFixSheet::Title(kind), QString(), QString(), BalanceMessages(kind).at(check),
                               CheckCell::kInTable}))
                passed = false;
        }
        return passed;
    });
}
