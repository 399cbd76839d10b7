#pragma once
#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

// Asks at start-up for the unit to work as: proposes the remembered unit, lets the user pick
// another, offers the synchronisation with the inventory units, and on confirmation makes the
// unit current and opens the main window.
class CurrentUnitDialog : public QDialog {
    Q_OBJECT
public:
    explicit CurrentUnitDialog(QWidget* parent = nullptr);

    // What a confirmed unit leads to (the main window); called after the dialog has closed.
    void SetOnConfirmed(std::function<void()> confirmed) { confirmed_ = std::move(confirmed); }

    void Pick();
    void Synchronise();
    void Confirm();
    QString UnitText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* txtUnit_ = nullptr;
    std::function<void()> confirmed_;
};

using Obj_选新老单位 = CurrentUnitDialog;
