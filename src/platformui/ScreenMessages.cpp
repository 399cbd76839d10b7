#include "platformui/ScreenMessages.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTranslator>

namespace {

class ScreenPresenter : public MessagePresenter {
public:
    int Present(const MessageRecord& box) override
    {
        switch (MakeScreenMessageBox(box)->exec()) {
        case QMessageBox::Yes: return kAnswerYes;
        case QMessageBox::No: return kAnswerNo;
        case QMessageBox::Cancel: return kAnswerCancel;
        default: return kAnswerOk;
        }
    }
};

ScreenPresenter gScreenPresenter;

// Room beside the title for the window manager's icon and its close, minimise and maximise
// buttons, which Qt cannot measure.
constexpr int kTitleBarExtra = 160;

}  // namespace

void InstallScreenMessages()
{
    // Standard buttons and dialogs in Chinese like the rest of the program; English without the package.
    if (!InstallQtTranslations()) qWarning("Qt's Chinese translations (package qt6-translations-l10n) are missing");
    SetScreenPresenter(&gScreenPresenter);
}

int TitleBarWidth(const QString& title)
{
    // Window managers often set titles in bold.
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarExtra;
}

std::unique_ptr<QMessageBox> MakeScreenMessageBox(const MessageRecord& box)
{
    auto mb = std::make_unique<QMessageBox>();
    mb->setWindowTitle(box.title);
    mb->setText(box.text);
    switch (box.style & kMsgIconMask) {
    case kMsgCritical: mb->setIcon(QMessageBox::Critical); break;
    case kMsgQuestion: mb->setIcon(QMessageBox::Question); break;
    case kMsgExclamation: mb->setIcon(QMessageBox::Warning); break;
    case kMsgInformation: mb->setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (box.style & kMsgButtonsMask) {
    case kMsgOkCancel: mb->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case kMsgYesNoCancel: mb->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case kMsgYesNo: mb->setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: mb->setStandardButtons(QMessageBox::Ok); break;
    }
    // QMessageBox sizes itself to its text; a strut across the bottom row keeps the title whole.
    if (auto* grid = qobject_cast<QGridLayout*>(mb->layout()))
        grid->addItem(new QSpacerItem(TitleBarWidth(box.title), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return mb;
}

bool InstallQtTranslations()
{
    static QTranslator* translator = nullptr;
    if (translator) return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}
