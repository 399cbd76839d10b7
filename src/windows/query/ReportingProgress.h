#pragma once
#include "appcore/MainIni.h"

#include <QHash>
#include <QString>
#include <map>
#include <utility>
#include <vector>

// The logic of the window 上报与审核进度 (ReportingProgressWindow), without a screen: at a unit, one
// row per unit some levels below it, each counting the reporting units (UNITTYPE 0) at or below it:
// expected, collected here (the collection flag), and of those collected how their audit flags
// stand; the rate collected and the last collection's time (the collection record TBLCOLLECT);
// the units collected by day. The unit table and the record are read once, forward; going a
// level down or up works on what was read. Reads TBLUNIT and TBLCOLLECT, writes nothing.

// The limits of the rows' colours, in percent collected (main.ini [Progress]).
inline constexpr IniKey kIniProgressLowRate{"Progress", "LowRate", "60"};
inline constexpr IniKey kIniProgressHighRate{"Progress", "HighRate", "90"};

struct ProgressRow {
    QString code, name;
    int expected = 0;   // reporting units at or below the row's unit
    int collected = 0;  // of them, collected here
    // Of the collected, by their audit flags: passed for the administrative (XCHECKFLAG 1) and the
    // institution sheets (SCHECKFLAG 1); a flag 0 (the audit failed, or a change reset it: the flag
    // tells these apart no more than the upload does); never audited (neither flag set).
    int passedAdministrative = 0, passedInstitution = 0, failedOrChanged = 0, unaudited = 0;
    QString lastCollected;  // "yyyy-MM-dd HH:mm:ss", empty when none was recorded
    int Missing() const { return expected - collected; }
    // Percent collected; 0 where none is expected.
    double Rate() const { return expected > 0 ? 100.0 * collected / expected : 0.0; }
};

// The colour band of a rate: below LowRate, below HighRate, or at or above it.
enum class RateBand { Low, Middle, High };
struct RateLimits {
    double low = 60, high = 90;
};
// The limits main.ini gives; a value that is no number between 0 and 100 keeps its fallback.
RateLimits ReadRateLimits();
RateBand BandOf(double rate, const RateLimits& limits);

class ReportingProgress {
public:
    // Reads the unit table and the collection record, then lays out the rows at the unit, levels
    // (at least 1) below it: a unit that many levels down, or a unit with no units below it that
    // lies nearer. False when a read failed or was stopped (the gateway told why); nothing is
    // then shown.
    bool Read(const QString& unit, int levels);
    // The unit of the row becomes the unit of the rows, from what was read; false for a row
    // without units below it.
    bool Down(int row);
    // Back to the unit the last Down came from; false at the unit first read.
    bool Up();

    const QString& Unit() const { return unit_; }
    QString UnitName() const;
    int Levels() const { return levels_; }
    const std::vector<ProgressRow>& Rows() const { return rows_; }
    // The sums of the rows.
    ProgressRow Total() const;
    // The reporting units at or below the unit collected on each day ("yyyy-MM-dd"), each unit once a day.
    const std::map<QString, int>& CollectedByDay() const { return byDay_; }
    // The reporting units at or below the row's unit not yet collected, code and name, in code order.
    std::vector<std::pair<QString, QString>> Missing(int row) const;

private:
    struct Node {
        QString code, name;
        bool reporting = false, collected = false;
        int x = -1, s = -1;  // the audit flags, -1 for none
        std::vector<int> children;
        std::vector<QString> collections;  // the record's times
    };
    void LayOut();
    // The nodes at or below the node, each once however the links run.
    std::vector<int> Below(int node) const;
    ProgressRow Count(int node) const;

    std::vector<Node> nodes_;
    QHash<QString, int> byCode_;  // CodeKey of a code
    QString unit_;
    int levels_ = 1;
    std::vector<QString> path_;  // the units Down came from
    std::vector<int> rowNodes_;
    std::vector<ProgressRow> rows_;
    std::map<QString, int> byDay_;
};
