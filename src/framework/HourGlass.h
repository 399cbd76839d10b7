#pragma once
#include "platform/WaitPointer.h"

// The hourglass over the program for as long as an instance lives; with several alive it stays
// until the last one is released.
using CHourGlass = WaitPointer;
