#include "windows/FolderLists.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QStorageInfo>

namespace {

constexpr int kPathRole = Qt::UserRole;

QString DriveOf(const QString& folder) { return QStorageInfo(folder).rootPath(); }

}  // namespace

FolderLists::FolderLists(QWidget* parent) : QObject(parent), drive1_(new QComboBox(parent)), dir1_(new QListWidget(parent))
{
    drive1_->setObjectName(QStringLiteral("Drive1"));
    dir1_->setObjectName(QStringLiteral("Dir1"));
    for (const QFileInfo& drive : QDir::drives()) drive1_->addItem(QDir::toNativeSeparators(drive.absoluteFilePath()), drive.absoluteFilePath());
    connect(drive1_, &QComboBox::activated, this, [this](int index) { SetFolder(drive1_->itemData(index).toString()); });
    connect(dir1_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { SetFolder(item->data(kPathRole).toString()); });
}

bool FolderLists::SetFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable()) {
        Fill();  // the drive list goes back to the folder shown
        return false;
    }
    folder_ = QDir::cleanPath(info.absoluteFilePath());
    Fill();
    emit FolderChanged(folder_);
    return true;
}

void FolderLists::Fill()
{
    dir1_->clear();
    if (folder_.isEmpty()) return;
    const int drive = drive1_->findData(DriveOf(folder_));
    if (drive >= 0) drive1_->setCurrentIndex(drive);
    auto add = [this](const QString& text, const QString& path) {
        auto* item = new QListWidgetItem(text, dir1_);
        item->setData(kPathRole, path);
        return item;
    };
    dir1_->setCurrentItem(add(QDir::toNativeSeparators(folder_), folder_));
    QDir dir(folder_);
    if (dir.cdUp()) add(QStringLiteral(".."), dir.absolutePath());
    const QDir here(folder_);
    for (const QString& name : here.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        add(name, here.absoluteFilePath(name));
}
