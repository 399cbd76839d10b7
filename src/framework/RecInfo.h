#pragma once
#include <QtGlobal>

// A range of rows of a sheet: how many, and the positions of the first and the last. The three
// values are kept as given, without checks against one another.
class CRecInfo {
public:
    qint32 RowNum() const { return rowNum_; }
    void SetRowNum(qint32 v) { rowNum_ = v; }
    qint32 MinRowPos() const { return minRowPos_; }
    void SetMinRowPos(qint32 v) { minRowPos_ = v; }
    qint32 MaxRowPos() const { return maxRowPos_; }
    void SetMaxRowPos(qint32 v) { maxRowPos_ = v; }

private:
    qint32 rowNum_ = 0;
    qint32 minRowPos_ = 0;
    qint32 maxRowPos_ = 0;
};
