#pragma once
#include "windows/common/AssetClassPicker.h"

// The program's asset-class picker: the code-table picker 选择编码表 asked for one code of the
// code tables of the kind, a leaf code unless leafOnly is false.
std::optional<AssetClassChoice> PickAssetClassInCodeTables(const QString& kindText, bool leafOnly);
