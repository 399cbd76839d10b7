#pragma once
#include <QString>
#include <functional>
#include <optional>

// One asset class chosen in the code-table picker.
struct AssetClassChoice {
    QString name;
    QString code;
};
// Shows the code-table picker for one leaf asset class of a kind ("0" administrative, "1"
// institution); nothing when the user cancelled.
using AssetClassPicker = std::function<std::optional<AssetClassChoice>(const QString& kindText)>;

// The program's asset-class picker: the code-table picker 选择编码表 asked for one code of the
// code tables of the kind, a leaf code unless leafOnly is false.
std::optional<AssetClassChoice> PickAssetClassInCodeTables(const QString& kindText, bool leafOnly);
