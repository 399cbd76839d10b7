/*
 * Lets the user choose a unit and makes it the current one. The choice lives in the text of the
 * read-only field: the constructor and Pick write code and name there with BracketedText, and
 * Confirm takes the code back out with GetBracketPart. Nothing outside the dialog changes through
 * picking; Confirm stores the code, sets the current unit and then runs the callback given to
 * SetOnConfirmed. Synchronise works on the unit table and leaves the field alone.
 */
#include "app/CurrentUnitDialog.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "appcore/Settings.h"
#include "appui/FormHelpers.h"
#include "db/DBTable.h"
#include "db/TableSetup.h"
#include "platformui/Modal.h"
#include "unitpickers/QuickUnitPicker.h"
#include "units/UnitData.h"
#include "units/UnitGlobals.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CurrentUnitDialog::CurrentUnitDialog(QWidget* parent)
    : QDialog(parent, kFixedDialogFlags)
{
    setObjectName(QStringLiteral("Obj_选新老单位"));
    setWindowTitle(QStringLiteral("登录"));
    SetFormIcon(this);

    auto* label = new QLabel(QStringLiteral("单位"), this);
    label->setObjectName(QStringLiteral("Label1"));
    txtUnit_ = new QLineEdit(this);
    txtUnit_->setObjectName(QStringLiteral("TxtUnit"));
    txtUnit_->setReadOnly(true);
    txtUnit_->setMinimumWidth(320);
    txtUnit_->installEventFilter(this);
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    // Enter presses the button that has the focus, and 确认 when no button has it.
    QPushButton* ok = button("cmdOk", QStringLiteral("确认(&O)"));
    ok->setDefault(true);
    QPushButton* cancel = button("CmdCancle", QStringLiteral("取消(&C)"));
    QPushButton* pick = button("Command3", QStringLiteral("选择(&S)"));
    QPushButton* sync = button("Command1", QStringLiteral("与清查单位同步"));
    connect(ok, &QPushButton::clicked, this, &CurrentUnitDialog::Confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(pick, &QPushButton::clicked, this, &CurrentUnitDialog::Pick);
    connect(sync, &QPushButton::clicked, this, &CurrentUnitDialog::Synchronise);

    auto* grid = new QGridLayout(this);
    // The dialog keeps the size its layout asks for, so a wider field or a new button resizes it
    // without further code.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->addWidget(label, 0, 0);
    grid->addWidget(txtUnit_, 0, 1, 1, 3);
    grid->addWidget(pick, 0, 4);
    grid->addWidget(sync, 1, 1);
    grid->addWidget(ok, 1, 2);
    grid->addWidget(cancel, 1, 3);
    // The key order differs from the layout: after the field comes 确认, and 选择, which stands beside
    // the field, follows 取消.
    setTabOrder(txtUnit_, ok);
    setTabOrder(ok, cancel);
    setTabOrder(cancel, pick);
    setTabOrder(pick, sync);

    // The remembered unit, from the unit table or else from the inventory system.
    auto remembered = std::make_shared<CNewUnit>();
    remembered->SetUnitID(gCurrUnitID);
    // One object serves as key and as result: it carries the code in, and an empty name afterwards
    // is taken as "not in the unit table".
    CNewUnitDao().SelectByPK2(*remembered, remembered);
    const QString name = remembered->UnitName().toString();
    if (!name.isEmpty()) {
        txtUnit_->setText(BracketedText(gCurrUnitID, name));
    } else if (const QString missing = MissingInventoryTableText(QStringLiteral("Unit")); !missing.isEmpty()) {
        // Said once, in words, instead of the query's refusal followed by a second box.
        ShowMsg(missing, kMsgKindError);
    } else {
        // When this lookup fails too, the field stays empty and Confirm will ask for a unit.
        QString oldName;
        short type = 0;
        if (getOldUnit(gCurrUnitID, oldName, type)) txtUnit_->setText(BracketedText(gCurrUnitID, oldName));
    }
}

QString CurrentUnitDialog::UnitText() const { return txtUnit_->text(); }

// The picker is one shared instance, read after it has closed. An empty code leaves the field with
// its former unit.
void CurrentUnitDialog::Pick()
{
    setCursor(Qt::WaitCursor);
    QuickUnitPicker& picker = QuickUnitPicker::Instance();
    ShowModal(picker);
    unsetCursor();
    const QString code = picker.GetUnitId();
    if (!code.isEmpty()) txtUnit_->setText(BracketedText(code, picker.GetUnitName()));
}

void CurrentUnitDialog::Synchronise()
{
    const QString failed = QStringLiteral("与Lumbrix系统单位同步失败，请检查数据表是否完整");
    // Adds the cause after a blank line, or gives the bare sentence when there is no cause to
    // tell.
    auto withCause = [&](const QString& cause) { return cause.isEmpty() ? failed : failed + QStringLiteral("\r\n\r\n") + cause; };
    // Tested before the question, so that the user is not asked to agree to a synchronisation that
    // cannot start.
    if (const QString missing = MissingInventoryTableText(QStringLiteral("Unit")); !missing.isEmpty()) {
        ShowMsg(withCause(missing), kMsgKindError);
        return;
    }
    // The second button is the default, so a hasty Enter does not start the synchronisation.
    if (ShowMsg(QStringLiteral("此功能将重新整理Quorvel系统单位，保持与Lumbrix系统单位一致，是否现在开始同步？"),
                kMsgKindYesNo, kMsgDefaultButton2) != kAnswerYes)
        return;
    setCursor(Qt::WaitCursor);
    QString refusal;
    if (SyncTblUnit(refusal)) ShowMsg(QStringLiteral("与Lumbrix系统单位同步成功!"), kMsgKindInfo);
    else {
        // A failure can show two boxes: first the refusal SyncTblUnit gave, if any, then the
        // general sentence with the last problem gDBTable recorded.
        if (!refusal.isEmpty()) ShowMsg(refusal, kMsgKindError);
        ShowMsg(withCause(gDBTable.LastUpdateProblem()), kMsgKindError);
    }
    unsetCursor();
}

void CurrentUnitDialog::Confirm()
{
    const QString code = GetBracketPart(txtUnit_->text());
    if (code.isEmpty()) {
        ShowMsg(QStringLiteral("请选择单位!"), kMsgKindInfo);
        return;
    }
    // Trouble in storing the choice is told but does not stop the login. A failed SetCurrentUnit
    // does: the dialog stays open for another choice or a synchronisation.
    for (const QString& words : RememberCurrentUnit(code)) TellFailure(words);
    QString why;
    if (!SetCurrentUnit(code, QString(), &why)) {
        TellFailure(why);
        ShowMsg(QStringLiteral("该单位不存在，请点击［与清查单位同步］按钮后再进入!"), kMsgKindInfo);
        return;
    }
    // The dialog is closed first, then the callback runs, still inside this slot; the callback may
    // be unset.
    accept();
    if (confirmed_) confirmed_();
}

// Takes the Enter, Up, Down and separator keys of the unit field for moving the focus. Returning
// true keeps Enter from the dialog, where it would press the default button; other keys go on as
// usual.
bool CurrentUnitDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtUnit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const short vk = VirtualKeyOf(*key);
        if (vk == kKeyEnter || vk == kKeyUp || vk == kKeyDown || vk == kKeySeparator) {
            MoveFocusByKey(vk, QStringLiteral("Y"));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
