/*
 * Keeps a drive box and a folder list in step with one folder. Each move goes through MoveTo,
 * which shows the path at once and starts a listing; the answer arrives later in Take. Both store
 * what they know in folder_ and content_, and Fill rebuilds the list from these two, so they must
 * be set before it is called.
 */
#include "windows/exchange/FolderLists.h"

#include "appcore/Messages.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>

namespace {

constexpr int kPathRole = Qt::UserRole;

}  // namespace

FolderLists::FolderLists(QWidget* parent, int noAnswerMs)
    : QObject(parent), drive1_(new QComboBox(parent)), dir1_(new QListWidget(parent)),
      listing_(new FolderListing([this](const QString&, const FolderContent& content) { Take(content); }, noAnswerMs,
                                 this))
{
    drive1_->setObjectName(QStringLiteral("Drive1"));
    dir1_->setObjectName(QStringLiteral("Dir1"));
    // The text shows the path with native separators, while the item data keeps the forward-slash
    // form that Fill compares folders with.
    for (const QFileInfo& drive : QDir::drives()) drive1_->addItem(QDir::toNativeSeparators(drive.absoluteFilePath()), drive.absoluteFilePath());
    // activated comes only from the user's choice, not from setCurrentIndex, so Fill can select a
    // drive without starting another move.
    connect(drive1_, &QComboBox::activated, this, [this](int index) { SetFolder(drive1_->itemData(index).toString()); });
    connect(dir1_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // Copied out before the move: SetFolder clears the list, which deletes this item.
        const QString path = item->data(kPathRole).toString();
        if (!path.isEmpty()) SetFolder(path);  // not a word in place of the sub-folders
    });
}

QStringList FolderLists::Words(FolderContent::State state)
{
    const QString reading = QStringLiteral("正在读取…"), unreachable = QStringLiteral("文件夹不能访问");
    switch (state) {
    case FolderContent::State::Listed: return {};
    case FolderContent::State::Reading: return {reading};
    // A folder that has not answered in time is still being read, but the clerk is told one
    // thing: that it cannot be accessed.
    case FolderContent::State::NotAnswering:
    case FolderContent::State::Missing:
    case FolderContent::State::Unreadable: break;
    }
    return {unreachable};
}

void FolderLists::SetFolder(const QString& folder)
{
    remembered_ = false;
    MoveTo(folder);
}

void FolderLists::SetRememberedFolder(const QString& folder)
{
    remembered_ = true;
    MoveTo(folder);
}

// The path alone: no look at the folder.
void FolderLists::MoveTo(const QString& folder)
{
    folder_ = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Starting from empty content keeps the previous folder's sub-folders from appearing under the
    // new path.
    content_ = FolderContent();
    content_.state = FolderContent::State::Reading;
    Fill();
    listing_->Start(folder_, pattern_);
    // Sent last, so a listener that asks for Folder() already gets the new path.
    emit FolderChanged(folder_);
    emit Listed(content_);
}

void FolderLists::Take(const FolderContent& content)
{
    // Only a missing folder is given up, and without a message. One that exists but cannot be read
    // stays shown, even when it was remembered.
    if (content.state == FolderContent::State::Missing && remembered_) {
        folder_.clear();
        content_ = FolderContent();
        Fill();
        emit FolderChanged(folder_);
        emit Listed(content_);
        return;
    }
    content_ = content;
    Fill();
    emit Listed(content_);
    // The message comes last, so the list and its listeners are up to date while it is open.
    if (!content.cause.isEmpty()) ShowMsg(content.cause, kMsgKindError);
}

// Built from the path and the listing's answer alone: nothing here looks at the folder.
void FolderLists::Fill()
{
    dir1_->clear();
    if (folder_.isEmpty()) return;
    int drive = -1;
    // The longest matching root wins: with the roots / and /mnt/, the folder /mnt/a selects /mnt/.
    // Without a match the drive box stays as it is.
    for (int i = 0; i < drive1_->count(); ++i) {
        const QString root = drive1_->itemData(i).toString();
        if (folder_.startsWith(root) && (drive < 0 || root.size() > drive1_->itemData(drive).toString().size()))
            drive = i;
    }
    if (drive >= 0) drive1_->setCurrentIndex(drive);
    auto add = [this](const QString& text, const QString& path) {
        auto* item = new QListWidgetItem(text, dir1_);
        item->setData(kPathRole, path);
        return item;
    };
    dir1_->setCurrentItem(add(QDir::toNativeSeparators(folder_), folder_));
    const QString parent = QFileInfo(folder_).path();
    // A root is its own parent, so it gets no ".." line.
    if (parent != folder_) add(QStringLiteral(".."), parent);
    for (const QString& name : content_.folders) add(name, QDir(folder_).absoluteFilePath(name));
    // A listed folder has no words, so nothing is added for it. The empty path marks the others as
    // text that leads nowhere.
    for (const QString& word : Words(content_.state)) add(word, QString())->setFlags(Qt::NoItemFlags);
}
