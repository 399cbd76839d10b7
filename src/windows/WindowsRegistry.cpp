#include "windows/WindowsRegistry.h"

#include "appui/WindowRegistry.h"
#include "windows/AuditDialog.h"
#include "windows/BatchPrintWindow.h"
#include "windows/CollectionStatusWindow.h"
#include "windows/DataEntryWindow.h"
#include "windows/DetailEntryWindow.h"
#include "windows/ExcelExportWindow.h"
#include "windows/PackageExportWindow.h"
#include "windows/PackageImportWindow.h"
#include "windows/QueryWindow.h"
#include "windows/TestDataWindow.h"

void RegisterSheetWindows()
{
    RegisterWindow(QStringLiteral("Check_审核"), [](QWidget* parent) { return std::make_unique<AuditDialog>(parent); });
    RegisterWindow(QStringLiteral("Rpt_数据录入"), [](QWidget* parent) { return std::make_unique<DataEntryWindow>(parent); });
    RegisterWindow(QStringLiteral("Report_上报"), [](QWidget* parent) { return std::make_unique<UploadWindow>(parent); });
    RegisterWindow(QStringLiteral("Rpt_备份"), [](QWidget* parent) { return std::make_unique<BackupWindow>(parent); });
    RegisterWindow(QStringLiteral("Rpt_初始"), [](QWidget* parent) { return std::make_unique<DetailEntryWindow>(parent); });
    RegisterWindow(QStringLiteral("Collect_收集"), [](QWidget* parent) { return std::make_unique<CollectWindow>(parent); });
    RegisterWindow(QStringLiteral("Rpt_恢复"), [](QWidget* parent) { return std::make_unique<RestoreWindow>(parent); });
    RegisterWindow(QStringLiteral("Excel_导入"), [](QWidget* parent) { return std::make_unique<ExcelExportWindow>(parent); });
    RegisterWindow(QStringLiteral("Rpt_报表查询"), [](QWidget* parent) { return std::make_unique<QueryWindow>(parent); });
    RegisterWindow(QStringLiteral("Rpt_报表打印"), [](QWidget* parent) { return std::make_unique<BatchPrintWindow>(parent); });
    RegisterWindow(QStringLiteral("Rpt_单位统计查询"),
                   [](QWidget* parent) { return std::make_unique<CollectionStatusWindow>(parent); });
    RegisterWindow(QStringLiteral("Frm_生成测试数据"), [](QWidget* parent) { return std::make_unique<TestDataWindow>(parent); });
}
