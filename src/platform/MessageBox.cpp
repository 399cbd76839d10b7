/*
 * Turns a message-box style into a record and hands it to the current presenter, whose answer goes
 * back to the caller. gScreen is the fallback and gPresenter the one asked; they part only while a
 * replacement is set. Both are plain globals that do not own what they point to, so a presenter
 * must outlive its time in either.
 */
#include "platform/MessageBox.h"

#include <cstdio>

namespace {

int FirstAnswer(int style)
{
    switch (style & kMsgButtonsMask) {
    case kMsgYesNoCancel:
    case kMsgYesNo: return kAnswerYes;
    default: return kAnswerOk;
    }
}

QString KindOf(int style)
{
    switch (style & kMsgIconMask) {
    case kMsgCritical: return QStringLiteral("error");
    case kMsgQuestion: return QStringLiteral("question");
    case kMsgExclamation: return QStringLiteral("warning");
    case kMsgInformation: return QStringLiteral("info");
    default: return QStringLiteral("plain");
    }
}

// Without a screen the box goes to standard error and is answered with its default button: nobody
// confirmed what a question with No as its default would destroy.
class ConsolePresenter : public MessagePresenter {
public:
    int Present(const MessageRecord& box) override
    {
        std::fprintf(stderr, "%s: %s\n", box.title.toLocal8Bit().constData(), box.text.toLocal8Bit().constData());
        return DefaultAnswer(box.style);
    }
};

ConsolePresenter gConsole;
MessagePresenter* gScreen = &gConsole;
MessagePresenter* gPresenter = gScreen;

}  // namespace

int DefaultAnswer(int style)
{
    // A yes/no question whose default is the second button has style 4 + 32 + 256 = 292 and passes
    // on to the switch, giving kAnswerNo; without the 256 it gives kAnswerYes here.
    if ((style & kMsgDefaultMask) != kMsgDefaultButton2) return FirstAnswer(style);
    switch (style & kMsgButtonsMask) {
    case kMsgOkCancel: return kAnswerCancel;
    case kMsgYesNoCancel:
    case kMsgYesNo: return kAnswerNo;
    default: return kAnswerOk;  // a box of one button has no second
    }
}

int ShowMessageBox(const QString& text, int style, const QString& title)
{
    return gPresenter->Present(MessageRecord{KindOf(style), style, title, text, DefaultAnswer(style)});
}

void SetScreenPresenter(MessagePresenter* presenter)
{
    // Must be read before gScreen changes: a replacement in force stays, and only a gPresenter
    // that was following the screen moves along with it.
    const bool current = gPresenter == gScreen;
    gScreen = presenter ? presenter : &gConsole;
    if (current) gPresenter = gScreen;
}

MessagePresenter* SetMessagePresenter(MessagePresenter* presenter)
{
    MessagePresenter* old = gPresenter;
    gPresenter = presenter ? presenter : gScreen;
    return old;
}

int RecordingPresenter::Present(const MessageRecord& box)
{
    boxes.push_back(box);
    // Each box uses up one scripted answer, which is not checked against the buttons the box has.
    if (answers.empty()) return FirstAnswer(box.style);
    const int a = answers.front();
    answers.pop_front();
    return a;
}

QStringList RecordingPresenter::Texts() const
{
    QStringList texts;
    for (const MessageRecord& box : boxes) texts << box.text;
    return texts;
}
