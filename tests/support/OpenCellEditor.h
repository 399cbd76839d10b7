#pragma once
#include "cellui/CellView.h"

#include <QWidget>

// The view's in-place editor while it is open, found by its object name; null when none is. An
// editor that ended is hidden at once and deleted later.
inline QWidget* OpenCellEditor(const CellView& view)
{
    for (QWidget* w : view.viewport()->findChildren<QWidget*>(QStringLiteral("cellEditor")))
        if (!w->isHidden()) return w;
    return nullptr;
}
