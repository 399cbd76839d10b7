#pragma once
#include "platform/ProgressMeter.h"

#include <QElapsedTimer>
#include <QTimer>

class QProgressBar;

// A progress bar on screen as a ProgressMeter. A run may step it hundreds of thousands of times,
// and a bar painted at each step would cost more than the run: the bar shows a new value a few
// times a second at most. A value held back meanwhile is shown when the events next run (the run's
// next repaint, a message box, the end of the run), so the last value of a run is always shown.
// The ends of the range are shown at once.
class ProgressBarMeter : public ProgressMeter {
public:
    explicit ProgressBarMeter(QProgressBar& bar);
    int Value() const override;
    int Minimum() const override;
    int Maximum() const override;
    void SetRange(int minimum, int maximum) override;
    void SetValue(int value) override;
    void Step() override;

private:
    void Show();

    QProgressBar& bar_;
    int value_;
    QElapsedTimer sinceShown_;
    QTimer held_;  // shows the value held back
};
