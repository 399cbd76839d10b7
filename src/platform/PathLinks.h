#pragma once
#include <QString>

// Where the system puts a file written under that name: each folder of the path resolved as the
// system resolves it (a link read relative to the folder it lies in, ".." taken from where the
// links led), and the name followed to the end of its chain of links (for a dangling link the name
// it points to), so that a link (a roaming profile, a managed desktop) stays and its file gets the
// content. From a part that is missing or no folder on, the path stays as written: a write there
// fails as the system says. Empty, with the system's error number in errnum, when the links loop.
QString WhereWritten(const QString& file, int* errnum = nullptr);

// The text of a symbolic link as it stands, unresolved; empty when the name is no link.
QString LinkText(const QString& link);
