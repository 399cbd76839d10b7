#pragma once
#include <functional>

// The wait pointer over the whole program, shown while anything holds it: it goes back only when
// the last holder lets go, so nested holders never end each other's wait. How it is shown is
// installed by the screen part; until then holding it only counts.
class WaitPointer {
public:
    WaitPointer();
    ~WaitPointer();
    WaitPointer(const WaitPointer&) = delete;
    WaitPointer& operator=(const WaitPointer&) = delete;
};

// How many hold the wait pointer now.
int WaitPointerHolders();

// Called with true when the first holder takes the pointer and with false when the last one lets
// go. Returns the display installed before.
using WaitPointerDisplay = std::function<void(bool busy)>;
WaitPointerDisplay SetWaitPointerDisplay(WaitPointerDisplay display);
