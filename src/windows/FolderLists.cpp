/*
 * Keeps a drive box and a folder list in step with one current folder. Both ways of setting it end
 * in MoveTo, which shows the folder at once without sub-folders and starts a listing; Take
 * receives the answer and adds them. Fill rebuilds the list from folder_ and subFolders_, so these
 * must be set before it is called.
 */
#include "windows/FolderLists.h"

#include "platform/FolderListing.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>

namespace {

constexpr int kPathRole = Qt::UserRole;

}  // namespace

FolderLists::FolderLists(QWidget* parent)
    : QObject(parent), drive1_(new QComboBox(parent)), dir1_(new QListWidget(parent)),
      listing_(new FolderListing([this](const QString&, const FolderContent& content) { Take(content); },
                                 this))
{
    drive1_->setObjectName(QStringLiteral("Drive1"));
    dir1_->setObjectName(QStringLiteral("Dir1"));
    for (const QFileInfo& drive : QDir::drives()) drive1_->addItem(QDir::toNativeSeparators(drive.absoluteFilePath()), drive.absoluteFilePath());
    connect(drive1_, &QComboBox::activated, this, [this](int index) { SetFolder(drive1_->itemData(index).toString()); });
    // The path is copied out of the item before the move, because Fill clears the list and deletes
    // that item.
    connect(dir1_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { SetFolder(item->data(kPathRole).toString()); });
}

bool FolderLists::Listing() const { return listing_->Pending(); }

bool FolderLists::SetFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable()) {
        Fill();  // the drive list goes back to the folder shown
        return false;
    }
    // The folder has just been looked at, so a later Missing answer no longer empties the lists.
    unchecked_ = false;
    MoveTo(info.absoluteFilePath());
    return true;
}

void FolderLists::SetRememberedFolder(const QString& folder)
{
    unchecked_ = true;
    MoveTo(QFileInfo(folder).absoluteFilePath());  // the path alone: no look at the folder
}

void FolderLists::MoveTo(const QString& folder)
{
    folder_ = QDir::cleanPath(folder);
    // Emptied before Fill, or the new folder would appear with the old one's sub-folders until the
    // listing answers.
    subFolders_.clear();
    Fill();
    // Started before the signal, so that receivers of FolderChanged find the new listing already
    // requested.
    listing_->Start(folder_, pattern_);
    emit FolderChanged(folder_);
}

void FolderLists::Take(const FolderContent& content)
{
    // Only a remembered folder is dropped when missing; for one the user chose, the answer is
    // passed on through Listed.
    if (content.state == FolderContent::State::Missing && unchecked_) {
        folder_.clear();
        Fill();
        emit FolderChanged(folder_);
        return;
    }
    subFolders_ = content.folders;
    Fill();
    emit Listed(content);
}

// Built from the path and the listing's answer alone: nothing here looks at the folder.
void FolderLists::Fill()
{
    dir1_->clear();
    if (folder_.isEmpty()) return;
    int drive = -1;
    for (int i = 0; i < drive1_->count(); ++i) {
        const QString root = drive1_->itemData(i).toString();
        // The longest matching root wins: if both "/" and "/mnt/" were listed, "/mnt/a" would
        // select "/mnt/".
        if (folder_.startsWith(root) && (drive < 0 || root.size() > drive1_->itemData(drive).toString().size()))
            drive = i;
    }
    // Setting the index in code does not emit activated, so this starts no further move.
    if (drive >= 0) drive1_->setCurrentIndex(drive);
    auto add = [this](const QString& text, const QString& path) {
        auto* item = new QListWidgetItem(text, dir1_);
        item->setData(kPathRole, path);
        return item;
    };
    dir1_->setCurrentItem(add(QDir::toNativeSeparators(folder_), folder_));
    const QString parent = QFileInfo(folder_).path();
    // A root is its own parent and gets no ".." entry; "D:/a/b" gets one leading to "D:/a".
    if (parent != folder_) add(QStringLiteral(".."), parent);
    for (const QString& name : subFolders_) add(name, QDir(folder_).absoluteFilePath(name));
}
