/*
 * Builds the form of the test-data tool and passes its input to TestDataMaker, which does the
 * checking and the copying. The boxes hold the input until 确认 copies them into the maker's fields
 * and calls Run. In the other direction the maker reaches the form through two hooks, one to focus
 * a refused box and one to open the unit picker.
 */
#include "windows/testdatamaker/TestDataWindow.h"

#include "appui/FormHelpers.h"
#include "platformui/Modal.h"
#include "unitpickers/UnitPicker.h"
#include "windows/common/FormControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

constexpr int kWidth = 6480, kHeight = 2880, kLine = 480, kHeightOfControl = 315;

// A control's place on one of the form's lines (0 to 4), in twips.
QRect At(int line, int left, int width) { return PxRect(QRect(left, 150 + line * kLine, width, kHeightOfControl)); }

QString PickUnit()
{
    UnitPicker& picker = UnitPicker::Instance();
    // The picker comes from Instance() and is not made here, so its mode is set before each
    // showing and does not rest on an earlier use.
    picker.SetInitValue(UnitPickerMode{.showComment = true, .withinCurrentUnit = true});
    ShowModal(picker);
    return picker.GetUnitId();
}

}  // namespace

TestDataWindow::TestDataWindow(QWidget* parent) : QDialog(parent, kFixedDialogFlags)
{
    // The click handlers made here use maker_, which is set further down; that is early enough, as
    // clicks arrive only after the constructor has returned.
    BuildForm();
    TestDataMaker::Hooks hooks;
    hooks.focus = [this](TestDataMaker::Box box) {
        (box == TestDataMaker::Box::TemplateUnit ? text3_ : box == TestDataMaker::Box::Count ? text1_ : text2_)->setFocus();
    };
    hooks.pickUnit = PickUnit;
    maker_ = std::make_unique<TestDataMaker>(std::move(hooks));
}

TestDataWindow::~TestDataWindow() = default;

void TestDataWindow::BuildForm()
{
    setObjectName(QStringLiteral("Frm_生成测试数据"));
    setWindowTitle(QStringLiteral("Form1"));
    setFixedSize(Px(kWidth), Px(kHeight));

    const auto label = [this](const char* name, const char* caption, const QRect& place) {
        auto* l = NewLabel(name, QString::fromUtf8(caption), this);
        l->setGeometry(place);
    };
    const auto edit = [this](const char* name, const QRect& place) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(place);
        return e;
    };
    label("Label5", "单位数据以单位", At(0, 120, 1400));
    text3_ = edit("Text3", At(0, 1560, 2400));
    command3_ = NewButton("Command3", QStringLiteral("选择单位"), this);
    command3_->setGeometry(At(0, 4080, 1215));
    label("Label8", "一致", At(0, 5400, 600));
    option1_ = new QRadioButton(QStringLiteral("增加测试单位"), this);
    option1_->setObjectName(QStringLiteral("Option1"));
    option1_->setGeometry(At(1, 120, 2000));
    // Both radio buttons have the same parent, so Qt keeps just one of them checked, and the state
    // of Option1 alone tells the choice.
    option1_->setChecked(true);
    option2_ = new QRadioButton(QStringLiteral("复制库中所有填报单位"), this);
    option2_->setObjectName(QStringLiteral("Option2"));
    option2_->setGeometry(At(1, 2280, 3000));
    label("Label1", "生成测试单位", At(2, 120, 1200));
    text1_ = edit("Text1", At(2, 1360, 800));
    label("Label2", "个", At(2, 2200, 300));
    label("Label3", "以序号", At(2, 2640, 700));
    text2_ = edit("Text2", At(2, 3360, 800));
    label("Label6", "开始", At(2, 4200, 500));
    label("Label4", "单位代码规则：六位序号+组织机构代码 +0", At(3, 120, 3800));
    label("Label7", "序号代替原先的行政区划", At(3, 4000, 2400));
    command1_ = NewButton("Command1", QStringLiteral("确认(&O)"), this);
    command1_->setGeometry(At(4, 2640, 1215));
    command1_->setDefault(true);
    command2_ = NewButton("Command2", QStringLiteral("退出(&C)"), this);
    command2_->setGeometry(At(4, 4080, 1215));

    connect(command3_, &QPushButton::clicked, this, [this] {
        maker_->PickUnit();
        // The picked code has to reach the box as well, because 确认 takes the unit from the box and
        // overwrites the maker's field.
        text3_->setText(maker_->templateUnit);
    });
    connect(command1_, &QPushButton::clicked, this, [this] {
        // The texts go over as typed: Run trims the unit code and converts the numbers, so 100 and
        // 1e2 in Text1 give the same count.
        maker_->templateUnit = text3_->text();
        maker_->count = text1_->text();
        maker_->first = text2_->text();
        maker_->createUnits = option1_->isChecked();
        maker_->Run();
    });
    connect(command2_, &QPushButton::clicked, this, &QDialog::reject);
}
