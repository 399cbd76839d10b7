/*
 * Checks the typed conditions, works out the target units and the number of rows, asks, and then
 * hands the copying to CopyUnit in a single call. Run takes the public fields as they stand, so
 * they must be set before it. A refused condition shows one message, puts the focus on its box and
 * writes nothing.
 */
#include "windows/testdatamaker/TestDataMaker.h"

#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "platform/MessageBox.h"
#include "units/UnitCopy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString kBadInput = QStringLiteral("条件有错");

// A box's text as the whole number it stands for: numeric, a half to the even neighbour, within
// 32 bits; none otherwise.
std::optional<qint64> WholeNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    const double r = std::nearbyint(v);
    if (r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max()) return std::nullopt;
    return qint64(r);
}

}  // namespace

void TestDataMaker::PickUnit()
{
    if (hooks_.pickUnit) templateUnit = hooks_.pickUnit();
}

void TestDataMaker::Run()
{
    const auto refuse = [this](Box box) {
        ShowMsg(kBadInput, kMsgKindError);
        if (hooks_.focus) hooks_.focus(box);
    };
    const QString code = templateUnit.trimmed();
    if (code.isEmpty()) return refuse(Box::TemplateUnit);
    // The new units are numbered first..last; the copies go to them or to the listed units.
    qint64 firstNumber = 0, units = 0;
    QStringList targets;
    if (createUnits) {
        const std::optional<qint64> start = WholeNumber(first);
        if (!start) return refuse(Box::First);
        const std::optional<qint64> howMany = WholeNumber(count);
        if (!howMany) return refuse(Box::Count);
        // The last number has to fit 32 bits too: 2147483646 with a count of 2 ends at 2147483647
        // and passes, with 3 it is refused. The sum is taken in 64 bits, so it can't overflow.
        if (*start + *howMany - 1 > std::numeric_limits<qint32>::max()) return refuse(Box::Count);
        firstNumber = *start;
        // A negative count becomes 0 units, so no question is asked and the end reports 0 rows.
        units = std::max<qint64>(0, *howMany);
    } else if (ReportingUnitsBut(code, targets)) {
        units = targets.size();
    } else {
        return;
    }
    const auto target = [&](qint64 i) { return createUnits ? CopiedUnitCode(firstNumber + i, code) : targets[i]; };

    BusyPointer busy;
    const qint64 perUnit = UnitCopyRows(code, createUnits);
    if (perUnit < 0) return;
    // With 12 rows per unit and 30 units the question names 360 rows.
    const qint64 rows = perUnit * units;
    if (rows > 0 && ShowMsg(QStringLiteral("将为") + QString::number(units) + QStringLiteral("个单位写入") +
                                QString::number(rows) + QStringLiteral("行测试数据，是否继续？"),
                            kMsgKindYesNo) != kAnswerYes)
        return;

    QString why;
    // With no rows CopyUnit is not called and the run counts as done.
    const bool written = rows == 0 || CopyUnit(code, units, target, createUnits, QStringLiteral("[生成测试数据]:"), why);
    if (written)
        ShowMsg(QStringLiteral("插入完成，共写入") + QString::number(rows) + QStringLiteral("行"), kMsgKindInfo);
    else
        ShowMsg(QStringLiteral("插入失败，没有写入任何数据：") + why, kMsgKindError);
}
