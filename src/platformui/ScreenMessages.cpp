#include "platformui/ScreenMessages.h"

#include "platform/MessageBox.h"

#include <QMessageBox>

namespace {

class ScreenPresenter : public MessagePresenter {
public:
    int Present(const MessageRecord& box) override
    {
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

ScreenPresenter gScreenPresenter;

}  // namespace

void InstallScreenMessages() { SetScreenPresenter(&gScreenPresenter); }
