#include "platformui/FileDialogs.h"

#include "platformui/Modal.h"

#include <QFileDialog>
#include <QRegularExpression>

void AddFilterExtension(QFileDialog& dialog)
{
    const auto take = [&dialog](const QString& filter) {
        static const QRegularExpression extension(QStringLiteral(R"(\*\.(\w+))"));
        const QRegularExpressionMatch m = extension.match(filter);
        dialog.setDefaultSuffix(m.hasMatch() ? m.captured(1) : QString());
    };
    take(dialog.selectedNameFilter());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, take);
}

QString ChosenFile(QFileDialog& dialog, const QString& fileName)
{
    if (!fileName.isEmpty()) dialog.selectFile(fileName);
    if (ShowModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}
