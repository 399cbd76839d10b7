#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The logic of the test-data tool (TestDataWindow 生成测试数据), without a screen: copies the
// declaration and detail rows of a template unit either into new units it creates after the
// template (code: six-digit sequence number, the last nine characters of the template code, "0")
// or into every other reporting unit. Before writing it says how many rows it will write and asks;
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

    // The code of the new unit with sequence number s.
    static QString NewUnitCode(qint64 s, const QString& templateCode);
    // The three statements that copy the template unit, in the order they run: its unit row
    // (only when creating units), its declaration rows and its detail rows, into the target.
    static QStringList CopyStatements(const QString& templateCode, const QString& target, bool withUnitRow);

    // 选择单位: the picked code into Text3.
    void PickUnit();
    // 确认.
    void Run();

private:
    bool Targets(const QString& templateCode, QStringList& targets);

    Hooks hooks_;
};
