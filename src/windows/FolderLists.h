#pragma once
#include <QObject>
#include <QString>

class QComboBox;
class QListWidget;
class QWidget;

// The drive list and the folder list of the exchange windows (Drive1, Dir1). The folder list
// shows the folder itself, its parent as ".." and its sub-folders; double-clicking one moves
// there. Choosing a drive moves to its root; a drive that cannot be read leaves the folder as it
// was.
class FolderLists : public QObject {
    Q_OBJECT
public:
    explicit FolderLists(QWidget* parent);

    QComboBox* Drive1() const { return drive1_; }
    QListWidget* Dir1() const { return dir1_; }
    // The folder shown; empty until one is set.
    const QString& Folder() const { return folder_; }
    // Moves both lists to the folder; false, nothing changed, when it is no readable folder.
    bool SetFolder(const QString& folder);

signals:
    void FolderChanged(const QString& folder);

private:
    void Fill();

    QComboBox* drive1_;
    QListWidget* dir1_;
    QString folder_;
};
