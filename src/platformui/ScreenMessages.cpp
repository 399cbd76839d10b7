#include "platformui/ScreenMessages.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTranslator>
#include <clocale>

namespace {

// A question with Yes and No has no neutral answer: Qt would take Esc and the close box for No,
// which drops what the question protects. The user must choose; a box with Cancel keeps Esc = Cancel.
class ScreenMessageBox : public QMessageBox {
public:
    explicit ScreenMessageBox(bool mustChoose) : mustChoose_(mustChoose)
    {
        if (mustChoose_)
            setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (mustChoose_ && event->matches(QKeySequence::Cancel)) return;
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (mustChoose_ && !clickedButton()) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    bool mustChoose_;
};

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
    auto mb = std::make_unique<ScreenMessageBox>((box.style & kMsgButtonsMask) == kMsgYesNo);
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
    switch (DefaultAnswer(box.style)) {
    case kAnswerNo: mb->setDefaultButton(QMessageBox::No); break;
    case kAnswerCancel: mb->setDefaultButton(QMessageBox::Cancel); break;
    case kAnswerYes: mb->setDefaultButton(QMessageBox::Yes); break;
    default: mb->setDefaultButton(QMessageBox::Ok); break;
    }
    // QMessageBox sizes itself to its text; a strut across the bottom row keeps the title whole.
    if (auto* grid = qobject_cast<QGridLayout*>(mb->layout()))
        grid->addItem(new QSpacerItem(TitleBarWidth(box.title), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return mb;
}

namespace {

// Texts of Qt's file dialogs that its Chinese catalogue lacks.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        static const struct {
            const char *context, *source, *text;
        } texts[] = {
            {"QAbstractFileIconProvider", "Drive", "驱动器"},
            {"QAbstractFileIconProvider", "Folder", "文件夹"},
            {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
            {"QAbstractFileIconProvider", "Unknown", "未知"},
        };
        for (const auto& t : texts)
            if (qstrcmp(context, t.context) == 0 && qstrcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.text);
        return QString();
    }
    bool isEmpty() const override { return false; }
};

}  // namespace

namespace {

// The machine's locale variables that are set aside while Qt reads the system's locale.
struct MachineVariable {
    const char* name;
    QByteArray value;
    bool set = false;
};
MachineVariable gMachineLocale[] = {{"LC_ALL", {}}, {"LC_TIME", {}}, {"LC_MESSAGES", {}}};

}  // namespace

void UseChineseSystemLocale()
{
    // Qt reads the system's locale from the environment once, as the application object is made: the
    // dates from LC_TIME, the rest (file sizes) from LC_MESSAGES, LC_ALL overriding both. The C library,
    // which needs the locale installed, is given the machine's own back right after.
    for (MachineVariable& v : gMachineLocale) {
        v.set = qEnvironmentVariableIsSet(v.name);
        v.value = qgetenv(v.name);
    }
    qunsetenv("LC_ALL");
    qputenv("LC_TIME", "zh_CN.UTF-8");
    qputenv("LC_MESSAGES", "zh_CN.UTF-8");
    qAddPreRoutine([] {
        (void)QLocale::system();
        for (const MachineVariable& v : gMachineLocale) {
            if (v.set) qputenv(v.name, v.value);
            else qunsetenv(v.name);
        }
        std::setlocale(LC_ALL, "");
    });
}

bool InstallQtTranslations()
{
    static QTranslator* translator = nullptr;
    if (translator) return true;
    // Dates, month names and file types (Qt reads them from the locale) in Chinese as well.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}
