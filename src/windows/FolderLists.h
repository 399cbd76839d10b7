#pragma once
#include "platform/FolderFiles.h"

#include <QObject>
#include <QString>

class FolderListing;
class QComboBox;
class QListWidget;
class QWidget;

// The drive list and the folder list of the exchange windows (Drive1, Dir1). The folder list
// shows the folder itself, its parent as ".." and its sub-folders; double-clicking one moves
// there. Choosing a drive moves to its root; a drive that cannot be read leaves the folder as it
// was. A folder is listed off the window's thread (FolderListing): the lists move to it at once
// and its sub-folders come with the answer, so a folder on a share that has stopped answering
// leaves the window free, and moving on abandons its listing.
class FolderLists : public QObject {
    Q_OBJECT
public:
    explicit FolderLists(QWidget* parent);

    QComboBox* Drive1() const { return drive1_; }
    QListWidget* Dir1() const { return dir1_; }
    // The folder shown; empty until one is set.
    const QString& Folder() const { return folder_; }
    // The files that each listing brings beside the sub-folders: those matching the pattern; none
    // without one.
    void SetFilePattern(const QString& pattern) { pattern_ = pattern; }
    // Moves both lists to a folder the user chose; false, nothing changed, when it is no readable
    // folder.
    bool SetFolder(const QString& folder);
    // Moves both lists to a folder remembered from before without a look at it (it may lie on a
    // share that no longer answers); when its listing finds no such folder, the lists go back to
    // none.
    void SetRememberedFolder(const QString& folder);
    // Whether the listing of the folder shown has yet to answer.
    bool Listing() const;

signals:
    void FolderChanged(const QString& folder);
    // The folder shown, listed; or, its listing not having answered in time, NotAnswering, which
    // its answer follows when it comes.
    void Listed(const FolderContent& content);

private:
    void MoveTo(const QString& folder);
    void Fill();
    void Take(const FolderContent& content);

    QComboBox* drive1_;
    QListWidget* dir1_;
    FolderListing* listing_;
    QString folder_;
    QStringList subFolders_;  // as its listing answered
    QString pattern_;
    bool unchecked_ = false;  // the folder shown was taken without a look
};
