#pragma once

class QFileDialog;
class QString;

// Shows a file dialog modally (ShowModal) with fileName chosen beforehand, when given: the file the
// user chose, empty when cancelled. A name typed in the dialog's name box is taken over a file
// still selected in its list, however soon the dialog is accepted after the typing.
//
// A save dialog's answer ends in the extension of the chosen filter ("PDF文件 (*.pdf)": ".pdf"),
// case aside: it is added to every name that does not end in it, also to one with a dot of its own
// ("资产2024.12", "报表.xlsx.bak"), which Qt leaves as typed, so that the file is found again through
// the same filter. A filter of "*" adds nothing. Unless the dialog was told not to
// (DontConfirmOverwrite), an existing file of that final name is asked about before it is replaced;
// No goes back to the dialog.
QString ChosenFile(QFileDialog& dialog, const QString& fileName);
