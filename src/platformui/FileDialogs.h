#pragma once

class QFileDialog;
class QString;

// Gives a file dialog's answer the extension of its chosen filter ("PDF文件 (*.pdf)": ".pdf") when
// the name typed has none, following the filter the user picks; a filter of "*" adds nothing.
// Without it a file saved as "报表" would be written without ".pdf", and the filter of the dialog
// that opens it again would hide it.
void AddFilterExtension(QFileDialog& dialog);

// Shows the dialog modally (ShowModal) with fileName chosen beforehand, when given: the file the
// user chose, empty when cancelled.
QString ChosenFile(QFileDialog& dialog, const QString& fileName);
