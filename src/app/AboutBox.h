#pragma once
#include <QDialog>
#include <QPixmap>

class QPlainTextEdit;
#include <QLabel>

// Who the program is for and who made it, support contacts and the version; a click on the
// bottom-right corner closes it.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    // The About text: body, developer, support contacts and version, each line ended by CR LF.
    static QString AboutText();
    bool HasOwnPicture() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPixmap picture_;
    QPlainTextEdit* text_ = nullptr;
    QLabel* hotSpot_ = nullptr;
};

using Sys_关于 = AboutBox;
