#pragma once
#include <QtCore/qnamespace.h>
#include <functional>

class QDialog;

// The window flags of a dialog of fixed size: a title and a close button, no minimise or maximise
// button (window managers honour the hints only together with CustomizeWindowHint).
inline constexpr Qt::WindowFlags kFixedDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                     Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// Shows a dialog modally and returns its result code. Every window of the program opens its
// dialogs through here, so that tests can stand in for the user: a runner set by a test gets
// the dialog, drives it as the user would, and returns the result. When the dialog has closed, the
// window that was active before it is active again.
using ModalRunner = std::function<int(QDialog&)>;
int ShowModal(QDialog& dialog);
// Replaces the runner (an empty one restores QDialog::exec); returns the previous one.
ModalRunner SetModalRunner(ModalRunner runner);

// Sets a runner for the lifetime of a scope.
class ScopedModalRunner {
public:
    explicit ScopedModalRunner(ModalRunner runner) : previous_(SetModalRunner(std::move(runner))) {}
    ~ScopedModalRunner() { SetModalRunner(std::move(previous_)); }
    ScopedModalRunner(const ScopedModalRunner&) = delete;
    ScopedModalRunner& operator=(const ScopedModalRunner&) = delete;

private:
    ModalRunner previous_;
};
