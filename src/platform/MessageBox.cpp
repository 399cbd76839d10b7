#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace {

int DefaultAnswer(int style)
{
    switch (style & 0x0F) {
    case 3:
    case 4: return kAnswerYes;
    default: return kAnswerOk;
    }
}

QString KindOf(int style)
{
    switch (style & 0xF0) {
    case 16: return QStringLiteral("error");
    case 32: return QStringLiteral("question");
    case 48: return QStringLiteral("warning");
    case 64: return QStringLiteral("info");
    default: return QStringLiteral("plain");
    }
}

class ScreenPresenter : public MessagePresenter {
public:
    int Present(const MessageRecord& box) override
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            std::fprintf(stderr, "%s: %s\n", box.title.toLocal8Bit().constData(), box.text.toLocal8Bit().constData());
            return DefaultAnswer(box.style);
        }
        QMessageBox mb;
        mb.setWindowTitle(box.title);
        mb.setText(box.text);
        switch (box.style & 0xF0) {
        case 16: mb.setIcon(QMessageBox::Critical); break;
        case 32: mb.setIcon(QMessageBox::Question); break;
        case 48: mb.setIcon(QMessageBox::Warning); break;
        case 64: mb.setIcon(QMessageBox::Information); break;
        default: break;
        }
        switch (box.style & 0x0F) {
        case 1: mb.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case 3: mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
        case 4: mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        default: mb.setStandardButtons(QMessageBox::Ok); break;
        }
        switch (mb.exec()) {
        case QMessageBox::Yes: return kAnswerYes;
        case QMessageBox::No: return kAnswerNo;
        case QMessageBox::Cancel: return kAnswerCancel;
        default: return kAnswerOk;
        }
    }
};

ScreenPresenter gScreen;
MessagePresenter* gPresenter = &gScreen;

}  // namespace

int ShowMessageBox(const QString& text, int style, const QString& title)
{
    return gPresenter->Present(MessageRecord{KindOf(style), style, title, text});
}

MessagePresenter* SetMessagePresenter(MessagePresenter* presenter)
{
    MessagePresenter* old = gPresenter;
    gPresenter = presenter ? presenter : &gScreen;
    return old;
}

int RecordingPresenter::Present(const MessageRecord& box)
{
    boxes.push_back(box);
    if (answers.empty()) return DefaultAnswer(box.style);
    const int a = answers.front();
    answers.pop_front();
    return a;
}
