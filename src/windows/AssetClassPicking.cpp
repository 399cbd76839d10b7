#include "windows/SheetEditing.h"

// Stands in until the code-table picker exists: nothing is chosen, so the row stays as it was.
std::optional<AssetClassChoice> PickAssetClassInCodeTables(const QString&) { return std::nullopt; }
