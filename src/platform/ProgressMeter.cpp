#include "platform/ProgressMeter.h"

#include <algorithm>

namespace {

// Steps of a whole bar: more than a bar has pixels.
constexpr int kWholeSteps = 1000;

}  // namespace

MeterSpan MeterSpan::Whole(ProgressMeter* meter)
{
    if (!meter) return {};
    meter->SetRange(0, kWholeSteps);
    meter->SetValue(0);
    return {meter, 0, kWholeSteps};
}

int MeterSpan::At(qint64 done, qint64 total) const
{
    if (total <= 0 || done >= total) return to_;
    if (done <= 0) return from_;
    // In floating point: a count of bytes times the span could pass the range of a qint64.
    return std::min(to_, from_ + int(double(to_ - from_) * double(done) / double(total)));
}

MeterSpan MeterSpan::Part(qint64 from, qint64 to, qint64 total) const
{
    if (total <= 0) return *this;
    return {meter_, At(from, total), At(to, total)};
}

void MeterSpan::Done(qint64 done, qint64 total) const
{
    if (!meter_) return;
    const int value = At(done, total);
    if (value > meter_->Value()) meter_->SetValue(value);
}
