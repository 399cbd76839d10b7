#pragma once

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
