#include "platformui/Modal.h"

#include <QDialog>

namespace {
ModalRunner gRunner;
}

int ShowModal(QDialog& dialog) { return gRunner ? gRunner(dialog) : dialog.exec(); }

ModalRunner SetModalRunner(ModalRunner runner)
{
    ModalRunner old = std::move(gRunner);
    gRunner = std::move(runner);
    return old;
}
