#include "platformui/ProgressBarMeter.h"

#include <QProgressBar>

int ProgressBarMeter::Value() const { return bar_.value(); }

int ProgressBarMeter::Minimum() const { return bar_.minimum(); }

int ProgressBarMeter::Maximum() const { return bar_.maximum(); }

void ProgressBarMeter::SetRange(int minimum, int maximum) { bar_.setRange(minimum, maximum); }

void ProgressBarMeter::SetValue(int value)
{
    bar_.setValue(value);
    bar_.repaint();
}
