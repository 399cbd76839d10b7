#pragma once
// For harnesses whose code reports through the program's traps: every message box is answered with
// its first button and shown nowhere, and nothing is written to the error log, so that a run of
// millions of inputs stays fast and leaves no files behind.
#include "appcore/Globals.h"
#include "platform/MessageBox.h"

class SilentPresenter : public MessagePresenter {
public:
    int Present(const MessageRecord& box) override
    {
        return (box.style & kMsgButtonsMask) == kMsgYesNo || (box.style & kMsgButtonsMask) == kMsgYesNoCancel
                   ? kAnswerYes
                   : kAnswerOk;
    }
};

inline void QuietTraps()
{
    static SilentPresenter presenter;
    SetMessagePresenter(&presenter);
    gErrLogFlag = false;
}
