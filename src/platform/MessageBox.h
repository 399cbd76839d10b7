#pragma once
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

// Every message box of the program goes through this seam. A style is the classic message-box
// flags: one button set combined with | with one icon and, for a question whose Yes destroys data,
// the second button as the default (the values are what stored settings and peers know).
enum : int {
    kMsgOk = 0,
    kMsgOkCancel = 1,
    kMsgYesNoCancel = 3,
    kMsgYesNo = 4,
    kMsgButtonsMask = 0x0F,
    kMsgCritical = 16,
    kMsgQuestion = 32,
    kMsgExclamation = 48,
    kMsgInformation = 64,
    kMsgIconMask = 0xF0,
    kMsgDefaultButton2 = 0x100,  // Enter answers No (or Cancel after OK)
    kMsgDefaultMask = 0xF00,
};
// The button pressed.
enum : int { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

struct MessageRecord {
    QString kind;  // "info", "question", "error", "warning" or "plain", from the icon of the style
    int style = 0;
    QString title;
    QString text;
    int defaultButton = kAnswerOk;  // the answer Enter gives (kAnswer*)
};

// The answer of the box's default button: its first (OK, Yes), or its second with kMsgDefaultButton2.
int DefaultAnswer(int style);

class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual int Present(const MessageRecord& box) = 0;
};

// Shows a box and returns the button pressed.
int ShowMessageBox(const QString& text, int style, const QString& title);

// The presenter that answers when nobody has replaced it: the console until the program installs its
// on-screen boxes (platformui/ScreenMessages.h); nullptr goes back to the console.
void SetScreenPresenter(MessagePresenter* presenter);

// Replaces the presenter (nullptr restores the on-screen one); returns the previous one.
MessagePresenter* SetMessagePresenter(MessagePresenter* presenter);

// Records every box and answers from a script; when the script is empty it answers the first
// button of the box (OK, or Yes), whatever its default button.
class RecordingPresenter : public MessagePresenter {
public:
    RecordingPresenter() { previous_ = SetMessagePresenter(this); }
    ~RecordingPresenter() override { SetMessagePresenter(previous_); }
    int Present(const MessageRecord& box) override;

    void Answer(int button) { answers.push_back(button); }
    void Clear() { boxes.clear(); }
    const MessageRecord& Last() const { return boxes.back(); }
    // The texts of the recorded boxes in the order they were shown, for tests to compare whole.
    QStringList Texts() const;

    std::vector<MessageRecord> boxes;
    std::deque<int> answers;

private:
    MessagePresenter* previous_ = nullptr;
};
