#pragma once
#include "platform/RuntimeError.h"

#include <functional>

// The number of the RuntimeError the step throws; 0 when it throws none, so that a test expecting
// a number fails as well when the step goes through.
inline long ErrorNumber(const std::function<void()>& step)
{
    try {
        step();
    } catch (const RuntimeError& e) {
        return e.Number();
    }
    return 0;
}
