#pragma once
#include "platform/ProgressText.h"
#include "sheets/DeclarationFill.h"
#include "windows/common/SheetPrinting.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CellBook;
class CNewUnit;
struct SheetUnit;

// The logic of the query window (QueryWindow 数据查询), without a screen: one of the four sheets
// of a chosen unit on tabs, read-only, filled on request; the detail lists narrowed by gain/loss
// type, handling type and asset class, sorted by a heading, with the unit and handling columns
// shown or hidden; workbook export and printing. Nothing is ever saved. Messages go through the
// message seam; what only the screen can do comes in as hooks.
class DataQuery {
public:
    struct Tab {
        QString caption;
        QString templatePath;  // under the program folder
        qint16 kind;           // RPTTYPE
        bool detail;
        QString loadingText;
        int freezeCol, freezeRow;
    };
    static const std::vector<Tab>& Tabs();
    // The items of the two filter lists; the first, "全部", means no filter.
    static const QStringList& PalTypeItems();
    static const QStringList& DplTypeItems();

    // The filter controls as the user left them; they keep their values while disabled.
    struct Filters {
        QString palType = QStringLiteral("全部");
        QString dplType = QStringLiteral("全部");
        QString assets;  // asset class as typed or picked: a name or a code
        bool showUnit = true;
        bool showDplType = true;
        // Which units a summary unit's sheet sums, where the database offers the choice.
        SummedUnits summed = SummedUnits::CollectedAndAudited;
    };
    // The choices of the units summed, in the order the window lists them.
    static const std::vector<SummedUnits>& SummedUnitsChoices();
    // Whether the choice of the units summed is offered: on a database where every unit's clerk
    // saves his own figures. On a local file the units below are there only as collected.
    static bool SummedUnitsOffered();
    // Whether the choice counts for the unit chosen: a summary unit, where it is offered.
    bool SummedUnitsApply() const;

    struct Hooks {
        ProgressText progress;  // LblTitle
        // The unit picker: the code and name it holds after it closed (its last confirmed choice
        // after a cancel; empty texts when it never held one).
        std::function<std::pair<QString, QString>()> pickUnit;
        // The code-table picker for a kind text: the confirmed class name, none after a cancel.
        std::function<std::optional<QString>(const QString& kindText)> pickAssetClass;
        // The save dialog of the export, preset to a file name: the path, or empty when cancelled.
        std::function<QString(const QString& fileName)> chooseWorkbook;
        SheetPrintHooks printing;
        std::function<void()> focusAssets;
    };

    // The most lines a detail listing shows. The sheet could hold ten times as many, but filling
    // it is then most of the query's time and memory (at a province about 15 s and 700 MB for
    // a million lines, three times the database's own join), and no clerk reads or prints a
    // million lines: past this the listing says how to narrow it; its total covers every line.
    static constexpr int kDefaultLineLimit = 100000;

    // sheet: the shown sheet (CellMain); current: the current unit when the window opened;
    // lineLimit: the most lines a detail listing shows.
    DataQuery(CellBook& sheet, std::shared_ptr<const CNewUnit> current, Hooks hooks, int lineLimit = kDefaultLineLimit);

    int CurrentTab() const { return tab_; }
    const Tab& Current() const { return Tabs()[size_t(tab_)]; }
    // The six filter controls are enabled exactly on the detail tabs.
    bool FiltersEnabled() const { return Current().detail; }
    Filters& Filter() { return filters_; }
    const QString& UnitId() const { return unitId_; }
    const QString& UnitName() const { return unitName_; }
    // The asset-class code of the last query; empty: no filter.
    const QString& AssetCode() const { return assetCode_; }

    // Tab 0 with its empty template.
    void Open();
    // Another tab: its empty template, the unit line only.
    void SelectTab(int tab);
    // 查询: takes the filters and fills the selected tab's sheet. A refused asset class ends it
    // before anything changes. A read that fails or is stopped leaves the empty sheet, its unit
    // line saying that it holds no answer.
    void Query();
    // 选择单位; the sheet is not reloaded.
    void PickUnit();
    // 选择资产分类: the picked name into the asset box; it counts at the next query.
    void PickAssetClass();
    // 显示单位 / 显示处理类型: column 1 or 10 of a detail sheet shown or hidden at once.
    void SetShowUnit(bool on);
    void SetShowDplType(bool on);
    // A double click on a heading row of a detail sheet sorts its lines by that column, in the
    // other order than the last time.
    void DoubleClick(int col, int row);
    // Excel导出 of the shown sheet.
    void ExportWorkbook();
    // 打印 / 预览 of the shown sheet.
    void Print(bool preview);

private:
    bool OpenTemplate(const Tab& t);
    void LoadSheet(int tab, bool query);
    void InsertUnitColumn();
    void ApplyColumnBoxes();
    bool TakeAssetClass(const QString& kindText);
    SheetUnit CurrentUnit() const;

    CellBook& sheet_;
    std::shared_ptr<const CNewUnit> current_;
    Hooks hooks_;
    Filters filters_;
    int tab_ = 0;
    QString unitId_, unitName_;
    QString palTypeName_, dplTypeName_, assetCode_;
    int sortFlag_ = 0;
    int lineLimit_;
};
