/*
 * Counts the holders and calls the display only when the count leaves or reaches zero.
 */
#include "platform/WaitPointer.h"

namespace {
int holders = 0;
WaitPointerDisplay& Display()
{
    static WaitPointerDisplay display;
    return display;
}
}  // namespace

WaitPointer::WaitPointer()
{
    if (holders++ == 0 && Display()) Display()(true);
}

WaitPointer::~WaitPointer()
{
    if (--holders == 0 && Display()) Display()(false);
}

int WaitPointerHolders() { return holders; }

// A display installed while the pointer is held gets no call until the last release.
WaitPointerDisplay SetWaitPointerDisplay(WaitPointerDisplay display)
{
    WaitPointerDisplay previous = std::move(Display());
    Display() = std::move(display);
    return previous;
}
