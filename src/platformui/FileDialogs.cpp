#include "platformui/FileDialogs.h"

#include "platform/MessageBox.h"
#include "platformui/Modal.h"

#include <QFileDialog>
#include <QFileInfo>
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

}  // namespace

QString ChosenFile(QFileDialog& dialog, const QString& fileName)
{
    if (!fileName.isEmpty()) dialog.selectFile(fileName);
    const bool save = dialog.acceptMode() == QFileDialog::AcceptSave;
    const bool ask = save && !dialog.testOption(QFileDialog::DontConfirmOverwrite);
    // Qt would ask about the name as typed, before the extension is added: the question is asked here.
    if (save) dialog.setOption(QFileDialog::DontConfirmOverwrite);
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
