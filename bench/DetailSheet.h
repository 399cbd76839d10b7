#pragma once
#include <QString>

class CellBook;

// The generated detail lines of the benches and the detail sheet a clerk would have typed with them.
struct DetailLine {
    int pjid;
    QString name;
    QString money;  // two decimals
    int pal;
    QString assetCode, assetName, evidenceId, evidenceCnt, memo;
    int dpl;
};
DetailLine MakeDetailLine(int i);

// The kind's detail template of the program folder's source, filled with the lines 1 to rows as a
// clerk would have typed them; false when the template cannot be read.
bool TypeDetailSheet(CellBook& book, int kind, int rows);
