#pragma once
#include "db/ChangeRecord.h"

#include <QString>
#include <vector>

// 修改记录's logic: the record's lines that a filter takes, newest first, read a page at a time as
// the owner goes on; a line's row before and after side by side; every line of the filter written
// to a workbook, read a page at a time as well.
class ChangeBrowsing {
public:
    static constexpr int kPageSize = 200;

    // The first page of the filter; empty when read, else why not.
    QString Query(const ChangeFilter& filter);
    // The next page, added to the lines; empty when read (or when there is none), else why not.
    QString More();
    bool AtEnd() const { return atEnd_; }
    const std::vector<ChangeLine>& Lines() const { return lines_; }
    // The values before and after of a line read; empty when read, else why not.
    QString Values(int line, std::vector<ChangedValue>& values) const;
    // Every line of the last filter queried, written to the workbook; empty when written, else why not.
    QString Export(const QString& path) const;

    // The operation of a line in words.
    static QString OperationText(const QString& operation);

private:
    ChangeFilter filter_;
    std::vector<ChangeLine> lines_;
    bool atEnd_ = true;
};
