#include "windows/WindowsRegistry.h"

#include "appui/WindowRegistry.h"
#include "windows/DataEntryWindow.h"

void RegisterSheetWindows()
{
    RegisterWindow(QStringLiteral("Rpt_数据录入"), [](QWidget* parent) { return std::make_unique<DataEntryWindow>(parent); });
}
