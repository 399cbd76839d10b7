#include "platformui/Modal.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace {
ModalRunner gRunner;
}

int ShowModal(QDialog& dialog)
{
    QWidget* opener = QApplication::activeWindow();
    if (!opener && dialog.parentWidget()) opener = dialog.parentWidget()->window();
    const QPointer<QWidget> back(opener);
    const int result = gRunner ? gRunner(dialog) : dialog.exec();
    // The window the user came from takes the keyboard again, so its shortcuts work at once.
    if (back && back != &dialog && back->isVisible()) {
        back->raise();
        back->activateWindow();
    }
    return result;
}

ModalRunner SetModalRunner(ModalRunner runner)
{
    ModalRunner old = std::move(gRunner);
    gRunner = std::move(runner);
    return old;
}
