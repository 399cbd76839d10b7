#pragma once
#include <QString>
#include <optional>
#include <vector>

// The definitions of statistics reports and of their charts, one line of a template text file
// each. The program interprets none of the fields; CellName and CellSheet tie a chart to its report.

struct Cstatistics {
    QString RptID, RptName, CellName, CellSheet, UnitType, DeptType, YearType, HiddenCol, HiddenRow, FloatType,
        FloatRow, ChartFlag;
};

struct CStatisticsChart {
    QString ChartID, ChartName, CellName, CellSheet, MainTitle, XTitle, YTitle, SERow, SECol, InitCell, ChartType,
        SeriesOri, SeriesName, XLabelArea;
};

using StatisticsList = std::vector<Cstatistics>;
using StatisticsChartList = std::vector<CStatisticsChart>;

// Template files: a name without a path separator lies in the program folder's ReportCell folder,
// any other name is a path of its own. Lines are trimmed of blanks, empty ones skipped, fields
// separated by "|"; 0x02 in a line stands for LF and 0x03 for CR. GBK and UTF-8 files are read.
//
// Both readers give nothing for a missing file, which they tell the clerk themselves through the
// message seam (an information box, "请核实统计报表模板是否安装!" or "请核实统计报表图表模板是否安装!").
// A line with too few fields or an unreadable file is a run-time error: logged, nothing of the
// file returned, and its words left in why (cleared at entry) for the caller to tell, its box
// shown here without why.
namespace statistics_templates {
QString TemplatePath(const QString& fileName);
}

// The chart templates; the statistics templates are read by CStatisticsDAO.
class CStatisticsChartDAO {
public:
    // Every chart of the file, or with a report only those whose CellName and CellSheet equal the
    // report's exactly.
    std::optional<StatisticsChartList> SGetStatisticsChartInfo(const QString& fileName,
                                                               const Cstatistics* report = nullptr,
                                                               QString* why = nullptr) const;
};

// The reader of statistics templates, shared by CStatisticsDAO.
std::optional<StatisticsList> ReadStatisticsTemplate(const QString& fileName, QString* why = nullptr);
