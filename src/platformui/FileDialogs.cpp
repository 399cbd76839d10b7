#include "platformui/FileDialogs.h"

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
