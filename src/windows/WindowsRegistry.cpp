/*
 * Ties each window name to a factory and hands the pairs to the window opener.
 * RegisterSheetWindows walks the table that SheetWindows builds on its first call. No window is
 * made at that point, since a pair holds only a callable that makes its window once it is called
 * with a parent. Make serves windows that need nothing but the parent, MakePicking those that also
 * take an asset-class picker.
 */
#include "windows/WindowsRegistry.h"

#include "appui/WindowRegistry.h"
#include "windows/admin/ChangesWindow.h"
#include "windows/admin/ClerksWindow.h"
#include "windows/admin/PasswordWindow.h"
#include "windows/admin/RightsWindow.h"
#include "windows/admin/SessionsWindow.h"
#include "windows/audit/AuditDialog.h"
#include "windows/codes/AssetClassPicking.h"
#include "windows/entry/DataEntryWindow.h"
#include "windows/entry/DetailEntryWindow.h"
#include "windows/exchange/ExcelExportWindow.h"
#include "windows/exchange/PackageExportWindow.h"
#include "windows/exchange/PackageImportWindow.h"
#include "windows/query/AssetSummaryWindow.h"
#include "windows/query/BatchPrintWindow.h"
#include "windows/query/CollectionStatusWindow.h"
#include "windows/query/QueryWindow.h"
#include "windows/query/ReportingProgressWindow.h"
#include "windows/testdatamaker/TestDataWindow.h"

#include <utility>
#include <vector>

namespace {

template <class Window>
WindowFactory Make()
{
    return [](QWidget* parent) { return std::make_unique<Window>(parent); };
}

// The windows that pick an asset class get the code-table picker: entry a leaf class for a
// detail line, the query any class.
template <class Window>
WindowFactory MakePicking(bool leafOnly)
{
    // leafOnly is captured by value at both levels: the picker handed to the window may be called
    // long after this factory call has returned, when a reference would dangle.
    return [leafOnly](QWidget* parent) {
        return std::make_unique<Window>(
            parent, [leafOnly](const QString& kindText) { return PickAssetClassInCodeTables(kindText, leafOnly); });
    };
}

const std::vector<std::pair<QString, WindowFactory>>& SheetWindows()
{
    // A function-local static is built on the first call and lives until the program ends, so the
    // reference returned stays valid. The strings are lookup keys: a changed one no longer matches
    // the name the window is opened by.
    static const std::vector<std::pair<QString, WindowFactory>> windows{
        {QStringLiteral("Check_审核"), Make<AuditDialog>()},
        {QStringLiteral("Rpt_数据录入"), MakePicking<DataEntryWindow>(true)},
        {QStringLiteral("Report_上报"), Make<UploadWindow>()},
        {QStringLiteral("Rpt_备份"), Make<BackupWindow>()},
        {QStringLiteral("Rpt_初始"), MakePicking<DetailEntryWindow>(true)},
        {QStringLiteral("Collect_收集"), Make<CollectWindow>()},
        {QStringLiteral("Rpt_恢复"), Make<RestoreWindow>()},
        {QStringLiteral("Excel_导出"), Make<ExcelExportWindow>()},
        {QStringLiteral("Rpt_报表查询"), MakePicking<QueryWindow>(false)},
        {QStringLiteral("Rpt_报表打印"), Make<BatchPrintWindow>()},
        {QStringLiteral("Rpt_单位统计查询"), Make<CollectionStatusWindow>()},
        {QStringLiteral("Rpt_上报与审核进度"), Make<ReportingProgressWindow>()},
        {QStringLiteral("Rpt_资产汇总图"), Make<AssetSummaryWindow>()},
        {QStringLiteral("Frm_生成测试数据"), Make<TestDataWindow>()},
        {QStringLiteral("Adm_修改密码"), Make<PasswordWindow>()},
        {QStringLiteral("Adm_用户管理"), Make<ClerksWindow>()},
        {QStringLiteral("Adm_权限管理"), Make<RightsWindow>()},
        {QStringLiteral("Adm_在线用户"), Make<SessionsWindow>()},
        {QStringLiteral("Adm_修改记录"), Make<ChangesWindow>()},
    };
    return windows;
}

}  // namespace

void RegisterSheetWindows()
{
    for (const auto& [name, factory] : SheetWindows()) RegisterWindow(name, factory);
}
