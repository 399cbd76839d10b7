#pragma once
#include "platform/ProgressMeter.h"

class QProgressBar;

// A progress bar on screen as a ProgressMeter; each new value is painted at once.
class ProgressBarMeter : public ProgressMeter {
public:
    explicit ProgressBarMeter(QProgressBar& bar) : bar_(bar) {}
    int Value() const override;
    int Minimum() const override;
    int Maximum() const override;
    void SetRange(int minimum, int maximum) override;
    void SetValue(int value) override;

private:
    QProgressBar& bar_;
};
