#pragma once
#include <QDialog>
#include <QString>

class QLineEdit;

// The code-table picker takes the codes typed into the quick-locate box in "code" mode; it
// registers itself, since it lives in a layer above the unit registry.
class CodeLocateTarget {
public:
    virtual ~CodeLocateTarget() = default;
    virtual bool FastFind(const QString& code) = 0;
};

// A one-line box in which the user types a code; Enter hands it to the locating operation of the
// window that opened the box: the unit picker (Mode "unit") or the code-table picker ("code").
class QuickLocateBox : public QDialog {
    Q_OBJECT
public:
    static QuickLocateBox& Instance();
    static void SetCodeTarget(CodeLocateTarget* target);

    // Whose locating operation takes the code: the unit picker's (checked against a level too deep
    // to locate in) or the code-table picker's. Kept until an opener sets it again; before any
    // opener the unit picker's, unchecked.
    enum class Target { Unset, Unit, Code };
    Target Mode = Target::Unset;

    // One key typed into TxtFind (13 is Enter), before the box takes it.
    void KeyPress(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    explicit QuickLocateBox(QWidget* parent = nullptr);

    QLineEdit* TxtFind = nullptr;
};

using Obj_快速定位 = QuickLocateBox;
