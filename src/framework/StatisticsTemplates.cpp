/*
 * Turns template text files into lists of records, one record per line. Both public readers hand
 * their work to ReadTemplate and differ only in the field table, the message for a missing file,
 * the log tag and the filter. ReadTemplate resolves the path, decodes the whole file, splits it
 * into lines and fields and assigns the fields through member pointers. Anything thrown on the way
 * ends in ModelTrap, so a caller gets either the full list or nothing.
 */
#include "framework/StatisticsTemplates.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "platform/AnsiText.h"
#include "platform/FileProblem.h"
#include "platform/ProgramFolder.h"
#include "platform/TrimSpaces.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <functional>

namespace statistics_templates {

QString TemplatePath(const QString& fileName)
{
    if (!fileName.contains(QLatin1Char('\\')) && !fileName.contains(QLatin1Char('/')))
        return ProgramPath(QStringLiteral("ReportCell/") + fileName);
    // Doubled separators collapse to one, as the Windows path rules leave them.
    return ResolvePath(fileName);
}

}  // namespace statistics_templates

namespace {

// The fields of every non-empty line; nothing when the file is missing (told here) or faulty
// (its words in why).
template <class Record, std::size_t N>
std::optional<std::vector<Record>> ReadTemplate(const QString& fileName, const QString& missing, const QString& tag,
                                                QString Record::*const (&fields)[N],
                                                const std::function<bool(const Record&)>& keep, QString* why)
{
    if (why) why->clear();
    const QString path = statistics_templates::TemplatePath(fileName);
    // A folder of that name counts as missing too. This case is told before the trap is entered
    // and why stays empty, so nothing returned with an empty why means the clerk has had the
    // message.
    if (!QFileInfo(path).isFile()) {
        ShowMsg(missing);
        return std::nullopt;
    }
    return ModelTrap(tag, std::optional<std::vector<Record>>(), why, [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // When no cause of its own is found, Qt's error text stands in for it.
            const QString cause = WhyNotReadable(path);
            throw RuntimeError(
                kErrUnspecified,
                QStringLiteral("不能读取文件“%1”：%2").arg(path, cause.isEmpty() ? file.errorString() : cause));
        }
        const QString text = DecodeFileText(file.readAll());
        std::vector<Record> records;
        int lineNo = 0;
        for (QString line : text.split(QLatin1Char('\n'))) {
            // Blank lines are counted as well, so the number in the error text is the line's place
            // in the file, from 1.
            ++lineNo;
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
            line = TrimSpaces(line);
            if (line.isEmpty()) continue;
            // Done only after the split into lines and the trim: a line feed put in earlier would
            // cut the record in two.
            line.replace(QChar(0x02), QChar(0x0A));
            line.replace(QChar(0x03), QChar(0x0D));
            // Empty fields keep their place, so "a||b" gives three parts. Parts beyond the N-th
            // are ignored.
            const QStringList parts = line.split(QLatin1Char('|'));
            if (parts.size() < qsizetype(N))
                throw RuntimeError(
                    kErrSubscript,
                    QStringLiteral("下标越界：第%1行只有%2项，需要%3项").arg(lineNo).arg(parts.size()).arg(N));
            Record r;
            for (std::size_t i = 0; i < N; ++i) r.*fields[i] = parts[qsizetype(i)];
            if (keep(r)) records.push_back(std::move(r));
        }
        // A file with no matching line gives an empty list, which differs from no list at all.
        return std::optional(std::move(records));
    });
}

// The order here is the order of the columns in the file, and the array's length is the least
// number of fields a line must have, here 12.
QString Cstatistics::*const kStatisticsFields[] = {
    &Cstatistics::RptID,     &Cstatistics::RptName,   &Cstatistics::CellName,  &Cstatistics::CellSheet,
    &Cstatistics::UnitType,  &Cstatistics::DeptType,  &Cstatistics::YearType,  &Cstatistics::HiddenCol,
    &Cstatistics::HiddenRow, &Cstatistics::FloatType, &Cstatistics::FloatRow,  &Cstatistics::ChartFlag,
};

QString CStatisticsChart::*const kChartFields[] = {
    &CStatisticsChart::ChartID,   &CStatisticsChart::ChartName, &CStatisticsChart::CellName,
    &CStatisticsChart::CellSheet, &CStatisticsChart::MainTitle, &CStatisticsChart::XTitle,
    &CStatisticsChart::YTitle,    &CStatisticsChart::SERow,     &CStatisticsChart::SECol,
    &CStatisticsChart::InitCell,  &CStatisticsChart::ChartType, &CStatisticsChart::SeriesOri,
    &CStatisticsChart::SeriesName, &CStatisticsChart::XLabelArea,
};

}  // namespace

std::optional<StatisticsList> ReadStatisticsTemplate(const QString& fileName, QString* why)
{
    return ReadTemplate<Cstatistics>(fileName, QStringLiteral("请核实统计报表模板是否安装!"),
                                     QStringLiteral("[GetStatisticsInfo]:"), kStatisticsFields,
                                     [](const Cstatistics&) { return true; }, why);
}

std::optional<StatisticsChartList> CStatisticsChartDAO::SGetStatisticsChartInfo(const QString& fileName,
                                                                                const Cstatistics* report,
                                                                                QString* why) const
{
    return ReadTemplate<CStatisticsChart>(
        fileName, QStringLiteral("请核实统计报表图表模板是否安装!"), QStringLiteral("[SGetStatisticsChartInfo]:"),
        kChartFields, [&](const CStatisticsChart& c) {
            return !report || (c.CellName == report->CellName && c.CellSheet == report->CellSheet);
        }, why);
}
