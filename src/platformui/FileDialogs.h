#pragma once

class QFileDialog;

// Gives a file dialog's answer the extension of its chosen filter ("PDF文件 (*.pdf)": ".pdf") when
// the name typed has none, following the filter the user picks; a filter of "*" adds nothing.
// Without it a file saved as "报表" would be written without ".pdf", and the filter of the dialog
// that opens it again would hide it.
void AddFilterExtension(QFileDialog& dialog);
