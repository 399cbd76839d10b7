#include "unitpickers/QuickLocateBox.h"

#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "units/UnitGlobals.h"
#include "unitpickers/UnitPicker.h"
#include "platformui/Modal.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {
CodeLocateTarget* gCodeTarget = nullptr;

// The unit picker shows a level more than one below the current unit's: a code typed there
// would not lie in the current unit's level.
bool PickerTooDeep()
{
    if (!gSelUnits.Loaded() || gSelUnits.UBound() < 1) return false;
    return qint64(gSelUnits[1]->Grade()) > qint64(gCurUnit->Grade()) + 1;
}
}  // namespace

QuickLocateBox& QuickLocateBox::Instance()
{
    static QuickLocateBox* box = new QuickLocateBox;
    return *box;
}

void QuickLocateBox::SetCodeTarget(CodeLocateTarget* target) { gCodeTarget = target; }

QuickLocateBox::QuickLocateBox(QWidget* parent)
    : QDialog(parent, kFixedDialogFlags)
{
    setObjectName(QStringLiteral("Obj_快速定位"));
    setWindowTitle(QStringLiteral("快速定位"));
    setFixedSize(Px(3600), Px(600));
    TxtFind = new QLineEdit(this);
    TxtFind->setObjectName(QStringLiteral("TxtFind"));
    TxtFind->setGeometry(Px(120), Px(120), Px(3360), Px(360));
    TxtFind->installEventFilter(this);
}

void QuickLocateBox::showEvent(QShowEvent* event)
{
    // Each showing is a new window: a code typed last time must not lead the next one.
    TxtFind->clear();
    QDialog::showEvent(event);
}

bool QuickLocateBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TxtFind && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const short vk = VirtualKeyOf(*key);
        if (vk == kKeyEnter) KeyPress(kKeyEnter);
        else if (!key->text().isEmpty()) KeyPress(key->text().at(0).unicode());
        // Enter must not reach the dialog's default handling.
        return vk == kKeyEnter;
    }
    return QDialog::eventFilter(watched, event);
}

void QuickLocateBox::KeyPress(int key)
{
    const QString code = TxtFind->text().trimmed();
    if (Mode == Target::Unit && PickerTooDeep()) {
        ShowMsg(QStringLiteral("请输入正确单位编码！"), kMsgKindError);
        return;
    }
    if (key != kKeyEnter) return;
    if (Mode == Target::Code) {
        // Closed first: the code-table picker's own messages come with the box gone.
        accept();
        if (gCodeTarget) gCodeTarget->FastFind(code);
        return;
    }
    UnitPicker::Instance().FastFind(code);
    accept();
}
