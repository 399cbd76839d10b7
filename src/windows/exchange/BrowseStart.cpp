#include "windows/exchange/BrowseStart.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

BrowseStart::BrowseStart(QObject* parent, int noAnswerMs)
    : QObject(parent),
      listing_(new FolderListing([this](const QString& folder, const FolderContent& content) { Take(folder, content); },
                                 noAnswerMs, this))
{}

void BrowseStart::Find(const QString& folder, Found found)
{
    found_ = std::move(found);
    if (!busy_) busy_.emplace();
    listing_->Start(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()), QString());
}

void BrowseStart::Cancel()
{
    found_ = nullptr;
    busy_.reset();
}

void BrowseStart::Take(const QString& folder, const FolderContent& content)
{
    if (!found_) return;  // a late answer for a search that has ended
    switch (content.state) {
    case FolderContent::State::Listed: return Answer(folder);
    case FolderContent::State::Missing:
    case FolderContent::State::Unreadable: {
        // A folder still to be made, or one that cannot be read: the one above it.
        const QString up = QFileInfo(folder).path();
        if (up == folder) return Answer(QDir::homePath());
        listing_->Start(up, QString());
        return;
    }
    case FolderContent::State::Reading:
    case FolderContent::State::NotAnswering: return Answer(QDir::homePath());
    }
}

void BrowseStart::Answer(const QString& folder)
{
    // Dropped first: the dialog that the answer opens lets a late answer come meanwhile, and the
    // clerk works in it with the ordinary pointer.
    const Found found = std::exchange(found_, nullptr);
    busy_.reset();
    found(folder);
}
