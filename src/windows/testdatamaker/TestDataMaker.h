#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The logic of the test-data tool (TestDataWindow 生成测试数据), without a screen: copies the
// declaration and detail rows of a template unit (units/UnitCopy) either into new units it creates
// after the template or into every other reporting unit. Before writing it says how many rows it will write and asks;
// everything is written in one transaction, so a statement the database refuses leaves nothing
// behind, and the end says how many rows were written or why none were.
class TestDataMaker {
public:
    enum class Box { TemplateUnit, Count, First };
    struct Hooks {
        std::function<void(Box)> focus;
        // The unit picker: the code it holds after it closed.
        std::function<QString()> pickUnit;
    };

    explicit TestDataMaker(Hooks hooks) : hooks_(std::move(hooks)) {}

    // Text3, Option1 / Option2, Text1 (how many units), Text2 (first sequence number).
    QString templateUnit, count, first;
    bool createUnits = true;

    // 选择单位: the picked code into Text3.
    void PickUnit();
    // 确认.
    void Run();

private:
    Hooks hooks_;
};
