#pragma once
#include "platform/ProgressMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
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

    // The values of one run of the bar: empty, then on without standing or going back to full at
    // the run's end, then empty again; at least `steps` values between empty and full.
    ::testing::AssertionResult OneRunToFull(size_t steps) const
    {
        std::string shown;
        for (const int v : values) shown += ' ' + std::to_string(v);
        const auto failure = [&](const char* why) { return ::testing::AssertionFailure() << why << ":" << shown; };
        if (values.size() < 3 || values.front() != min_ || values.back() != min_)
            return failure("not from empty to empty");
        const std::vector<int> run(values.begin(), values.end() - 1);
        if (std::adjacent_find(run.begin(), run.end(), std::greater_equal<int>()) != run.end())
            return failure("stood or went back");
        if (run.back() != max_) return failure("not full at the end");
        if (run.size() - 2 < steps) return failure("too few steps");
        return ::testing::AssertionSuccess();
    }

    std::vector<int> values;
    int outOfRange = 0;

private:
    int min_ = 0, max_ = 100, value_ = 0;
};
