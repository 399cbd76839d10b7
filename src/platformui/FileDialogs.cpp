#include "platformui/FileDialogs.h"

#include "platform/MessageBox.h"
#include "platformui/Modal.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

// ".pdf" of "PDF文件 (*.pdf)"; empty for a filter without an extension.
QString FilterExtension(const QString& filter)
{
    static const QRegularExpression extension(QStringLiteral(R"(\*(\.\w+))"));
    const QRegularExpressionMatch m = extension.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString WithExtension(const QString& path, const QString& extension)
{
    if (extension.isEmpty() || path.endsWith(extension, Qt::CaseInsensitive)) return path;
    return path + extension;
}

// Makes the name typed in the dialog's name box its answer. Qt answers with the files selected in
// its list before the name box, and its list lets go of a file selected there (the one proposed,
// when it exists) only for typing in a box that has the focus: typed before the dialog is active,
// or accepted at once, the selection would win.
// A save dialog's own default suffix follows the chosen filter, so that what Qt checks on accepting
// is the final name; but not for a name that is a folder's, with the suffix or without: Qt would
// take a folder typed to be opened for a file, or open a folder of the final name instead of
// answering with it.
void TakeTypedName(QFileDialog& dialog)
{
    auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (box && list)  // Qt's own dialog, not the platform's
        QObject::connect(box, &QLineEdit::textEdited, &dialog, [list](const QString& typed) {
            QItemSelectionModel* selection = list->selectionModel();
            for (const QModelIndex& row : selection->selectedRows())
                if (row.data().toString() != typed)
                    selection->select(row, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        });
    if (dialog.acceptMode() != QFileDialog::AcceptSave) return;
    const auto suffix = [&dialog, box] {
        const QString extension = FilterExtension(dialog.selectedNameFilter());
        const auto isFolder = [&dialog](const QString& name) { return QFileInfo(dialog.directory(), name).isDir(); };
        const bool folder = box && (isFolder(box->text()) || isFolder(box->text() + extension));
        dialog.setDefaultSuffix(folder ? QString() : extension.mid(1));
    };
    suffix();
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, suffix);
    if (!box) return;
    QObject::connect(box, &QLineEdit::textChanged, &dialog, suffix);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, suffix);
}

}  // namespace

QString ChosenFile(QFileDialog& dialog, const QString& fileName)
{
    if (!fileName.isEmpty()) dialog.selectFile(fileName);
    const bool save = dialog.acceptMode() == QFileDialog::AcceptSave;
    const bool ask = save && !dialog.testOption(QFileDialog::DontConfirmOverwrite);
    // Qt would ask about the name as typed, before the extension is added: the question is asked here.
    if (save) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    TakeTypedName(dialog);
    for (;;) {
        if (ShowModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        const QString chosen = dialog.selectedFiles().first();
        if (!save) return chosen;
        const QString path = WithExtension(chosen, FilterExtension(dialog.selectedNameFilter()));
        if (!ask || !QFileInfo::exists(path)) return path;
        const QString question = QStringLiteral("%1 已存在。\n您想要替换它吗？").arg(QFileInfo(path).fileName());
        if (ShowMessageBox(question, kMsgYesNo | kMsgExclamation | kMsgDefaultButton2, dialog.windowTitle()) ==
            kAnswerYes)
            return path;
        dialog.selectFile(path);
    }
}
