#include "windows/codes/AssetClassPicking.h"

#include "platformui/Modal.h"
#include "windows/codes/CodeTablePickerWindow.h"

// Only a confirmed choice counts: the picker would return its earlier choice after a cancel.
std::optional<AssetClassChoice> PickAssetClassInCodeTables(const QString& kindText, bool leafOnly)
{
    CodeTablePicker& picker = CodeTablePicker::Instance();
    picker.SetInitValue(CodePickerOptions::AssetClass(kindText, leafOnly));
    if (ShowModal(picker) != QDialog::Accepted) return std::nullopt;
    return AssetClassChoice{picker.GetCodeName(), picker.GetCodeID()};
}
