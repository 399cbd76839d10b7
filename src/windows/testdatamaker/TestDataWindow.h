#pragma once
#include "windows/testdatamaker/TestDataMaker.h"

#include <QDialog>
#include <memory>

class QLineEdit;
class QPushButton;
class QRadioButton;

// 生成测试数据: fills the database with test data copied from the declaration of one unit, into
// new units or into every other reporting unit. The main window keeps its menu item hidden. Its
// logic is TestDataMaker; the window builds the form and hands the user's actions over.
class TestDataWindow : public QDialog {
    Q_OBJECT
public:
    explicit TestDataWindow(QWidget* parent = nullptr);
    ~TestDataWindow() override;

    TestDataMaker& Maker() const { return *maker_; }

private:
    void BuildForm();

    QLineEdit *text1_ = nullptr, *text2_ = nullptr, *text3_ = nullptr;
    QRadioButton *option1_ = nullptr, *option2_ = nullptr;
    QPushButton *command1_ = nullptr, *command2_ = nullptr, *command3_ = nullptr;
    std::unique_ptr<TestDataMaker> maker_;
};

using Frm_生成测试数据 = TestDataWindow;
