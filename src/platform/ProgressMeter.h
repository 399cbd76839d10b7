#pragma once
#include <QtGlobal>

// The progress bar of a long operation as the operation drives it: a range and a current value.
// The window passes its bar; tests pass a recorder. A value outside the range is not shown.
class ProgressMeter {
public:
    virtual ~ProgressMeter() = default;
    virtual int Value() const = 0;
    virtual int Minimum() const = 0;
    virtual int Maximum() const = 0;
    virtual void SetRange(int minimum, int maximum) = 0;
    virtual void SetValue(int value) = 0;
    // One step on, while the value is below the maximum.
    virtual void Step() = 0;
};

// The part of a meter's range that one piece of a run fills as the piece's own work (bytes of
// lines, units) goes from none to all. A run hands its pieces (the packages of a collection, the
// members of each) parts one after the other, so the bar moves with the work however the work is
// cut, never goes back, and is full only when the last piece is done. Without a meter nothing is
// shown.
class MeterSpan {
public:
    MeterSpan() = default;
    // The meter's whole range, set to a scale fine enough for a bar of any width, and empty.
    static MeterSpan Whole(ProgressMeter* meter);

    // The part from `from` to `to` of `total` of this one (total 0: all of it).
    MeterSpan Part(qint64 from, qint64 to, qint64 total) const;
    // done of the piece's total work is done: the meter moves to that place of the part, unless
    // it stands there or beyond. Cheap enough for every line: the meter is set only when its
    // value changes.
    void Done(qint64 done, qint64 total) const;
    // The piece is over, whatever became of it: the meter stands at the part's end.
    void Fill() const { Done(1, 1); }

private:
    MeterSpan(ProgressMeter* meter, int from, int to) : meter_(meter), from_(from), to_(to) {}
    int At(qint64 done, qint64 total) const;

    ProgressMeter* meter_ = nullptr;
    int from_ = 0, to_ = 0;
};
