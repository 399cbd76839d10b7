#pragma once
#include <QByteArray>
#include <QString>

class CellBook;

// The spreadsheet control's own template format (the ".cll" files, e.g. ReportCell/1.cll):
// UTF-8 JSON text of a whole book:
//   {"format": "QuorvelCell", "version": 1, "palette": ["#rrggbb", ...],
//    "sheets": [{"name", "rows", "cols", "frozen": [col, row], "rowHeights": {"row": px},
//                "colWidths": {"col": px}, "hiddenRows": [...], "hiddenCols": [...],
//                "merges": [[col1, row1, col2, row2]], "selectMode",
//                "cells": [{"c", "r", "text" | "number", "formula", "note", "input", "control",
//                           "list", "align", "fg", "bg", "borders": [[style, colour] x 4],
//                           "numType", "digits", "separator", "attr"}]}]}
// Only cells that hold something are written; missing keys take their defaults.

QByteArray CellBookToJson(const CellBook& book);
// Replaces the book's sheets and palette; false (book unchanged) when the text is not a template
// or declares more than the control's limits (CellBook.h), with the reason in `why`.
bool CellBookFromJson(CellBook& book, const QByteArray& json, QString* why = nullptr);

// Saves through a temporary file in the same folder renamed over the old one; on failure `why`
// gives the cause in the clerk's words (FileCause).
bool SaveCellTemplate(const CellBook& book, const QString& path, QString* why = nullptr);
// Paths are resolved without regard to letter case ("\reportcell\7.cll"). On failure `error`
// says which file could not be opened and why.
bool LoadCellTemplate(CellBook& book, const QString& path, QString* error = nullptr);
