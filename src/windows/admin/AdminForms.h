#pragma once
#include "platformui/Modal.h"
#include "unitpickers/UnitPicker.h"

#include <QHeaderView>
#include <QStringList>
#include <QTableWidget>

// What the administration windows share.

// The lists of the administration windows: read-only rows chosen whole, one at a time.
inline QTableWidget* NewListGrid(const char* name, const QStringList& headings, QWidget* parent)
{
    auto* grid = new QTableWidget(0, int(headings.size()), parent);
    grid->setObjectName(QLatin1String(name));
    grid->setHorizontalHeaderLabels(headings);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

inline void SetGridRow(QTableWidget* grid, int row, const QStringList& cells)
{
    for (int c = 0; c < int(cells.size()); ++c) grid->setItem(row, c, new QTableWidgetItem(cells[c]));
}

// A unit picked on the unit tree, starting at the code given; that code when none is picked.
inline QString PickUnitCode(const QString& code, const QString& title)
{
    UnitPicker& picker = UnitPicker::Instance();
    picker.SetInitValue(UnitPickerMode{.topFromInventory = true});
    picker.SetUnitID(code);
    picker.SetUnitName(QString());
    picker.setWindowTitle(title);
    ShowModal(picker);
    return picker.GetUnitId().isEmpty() ? code : picker.GetUnitId();
}
