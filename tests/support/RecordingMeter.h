#pragma once
#include "platform/ProgressMeter.h"

#include <algorithm>
#include <vector>

// A progress bar in memory that records every value set; like the bar on screen it ignores a
// value outside its range.
class RecordingMeter : public ProgressMeter {
public:
    int Value() const override { return value_; }
    int Minimum() const override { return min_; }
    int Maximum() const override { return max_; }
    void SetRange(int minimum, int maximum) override
    {
        min_ = minimum;
        max_ = maximum;
        value_ = std::clamp(value_, min_, max_);
    }
    void SetValue(int value) override
    {
        if (value < min_ || value > max_) {
            ++outOfRange;
            return;
        }
        value_ = value;
        values.push_back(value);
    }
    void Step() override
    {
        if (value_ < max_) SetValue(value_ + 1);
    }

    std::vector<int> values;
    int outOfRange = 0;

private:
    int min_ = 0, max_ = 100, value_ = 0;
};
