#pragma once
#include "platform/FolderListing.h"
#include "platform/WaitPointer.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Where a file dialog opens, found off the window's thread: the folder asked for, or the nearest
// above it that is there and can be read, each looked at by a listing (FolderListing), so that a
// folder on a share that has stopped answering holds up nobody. A folder that has not answered
// within the limit is not opened on, since the dialog would look at it again on the window's
// thread: the dialog opens in the user's home folder instead. The pointer is busy while the
// folder is looked for.
class BrowseStart : public QObject {
public:
    using Found = std::function<void(const QString& folder)>;
    // The clerk waits for the dialog at most this long, and its own making after: a dialog asked
    // for opens within a second.
    static constexpr int kNoAnswerMs = 700;

    explicit BrowseStart(QObject* parent, int noAnswerMs = kNoAnswerMs);

    // Looks for the folder to open from folder upwards; found comes on this object's thread, once.
    // A search asked for while one is under way replaces it.
    void Find(const QString& folder, Found found);
    // Drops the search under way: found does not come.
    void Cancel();
    bool Finding() const { return bool(found_); }

private:
    void Take(const QString& folder, const FolderContent& content);
    void Answer(const QString& folder);

    FolderListing* listing_;
    Found found_;
    std::optional<WaitPointer> busy_;  // while found_ is awaited
};
