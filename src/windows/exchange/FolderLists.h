#pragma once
#include "platform/FolderFiles.h"
#include "platform/FolderListing.h"

#include <QObject>
#include <QString>

class QComboBox;
class QListWidget;
class QWidget;

// The drive list and the folder list of the exchange windows (Drive1, Dir1). The folder list
// shows the folder itself, its parent as ".." and its sub-folders; double-clicking one moves
// there, choosing a drive moves to its root. Nothing here looks at a folder on the window's
// thread: the lists move to a folder at once, and its listing (FolderListing), which also tells
// whether it can be read, brings its sub-folders or the word that it cannot be accessed. While
// the listing is under way the list says so, so a folder on a share that has stopped answering
// leaves the window free, and moving on abandons its listing.
class FolderLists : public QObject {
    Q_OBJECT
public:
    // noAnswerMs: how long a listing may take before the lists say the folder cannot be accessed.
    explicit FolderLists(QWidget* parent, int noAnswerMs = FolderListing::kNoAnswerMs);

    QComboBox* Drive1() const { return drive1_; }
    QListWidget* Dir1() const { return dir1_; }
    // The folder shown; empty until one is set.
    const QString& Folder() const { return folder_; }
    // The files that each listing brings beside the sub-folders: those matching the pattern; none
    // without one.
    void SetFilePattern(const QString& pattern) { pattern_ = pattern; }
    // Moves both lists to a folder the user chose.
    void SetFolder(const QString& folder);
    // Moves both lists to a folder remembered from before; when its listing finds no such
    // folder, the lists go back to none.
    void SetRememberedFolder(const QString& folder);
    // What a list shows in place of a folder's entries in that state, one word at a time:
    // "正在读取…" while its listing is under way, "文件夹不能访问" once it cannot be read or has
    // not answered in time.
    static QStringList Words(FolderContent::State state);

signals:
    void FolderChanged(const QString& folder);
    // What is known of the folder shown: Reading as soon as the lists move to it, NotAnswering
    // when its listing has not answered in time, then the listing's answer.
    void Listed(const FolderContent& content);

private:
    void MoveTo(const QString& folder);
    void Fill();
    void Take(const FolderContent& content);

    QComboBox* drive1_;
    QListWidget* dir1_;
    FolderListing* listing_;
    QString folder_;
    FolderContent content_;  // of the folder shown, as known so far
    QString pattern_;
    bool remembered_ = false;  // the folder shown was remembered, not chosen
};
