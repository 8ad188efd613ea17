#pragma once

#include "listing/filelisting.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// What a listing run is asked for: one folder, or the scan of a folder tree by a name pattern.
struct ListingRequest
{
    enum Mode { Folder, Scan };
    Mode mode = Folder;
    QString folder;
    QString itemFolder; // what a listed folder's items record (the folder itself when empty)
    QString pattern; // the scan's name pattern (an empty one finds nothing)
    QString viewMode; // the filter MakeFileItem applies
};

// One entry found, as the file list takes it: the item (all but its icon) and the MIME type
// its icon is chosen by.
struct ListedEntry
{
    FileItem item;
    QString mimeName;
};

// Lists a folder or scans a tree on a thread of its own, so that the window never waits for
// the file system. A folder's entries come at once when it has been read (they are put in name
// order, which needs all of them); a scan's come as they are found, in the walk's order.
// Unreadable folders, entries that vanish and names met twice are skipped; a folder reached
// again (links that loop, a folder moved during the walk) is walked once.
class ListingWorker
{
public:
    ListingWorker() = default;
    ~ListingWorker();
    ListingWorker(const ListingWorker &) = delete;
    ListingWorker &operator=(const ListingWorker &) = delete;

    // Stops a run still going, then starts this one. finished, when given, is called on the
    // run's thread when the run has ended (not when it was stopped), so that the last entries
    // are taken at once rather than at the next look.
    void Start(const ListingRequest &request, std::function<void()> finished = {});
    // Asks the run to stop after the entry it is at and waits for its thread (one file-system
    // call at most); what was found stays to be taken.
    void Stop();
    // Whether a run was started and its thread has not finished.
    bool IsRunning() const;
    // Waits up to ms milliseconds for the run to finish; true when it has.
    bool WaitFinished(int ms);
    // Moves out up to max entries found (in their order), oldest first.
    std::vector<ListedEntry> Take(size_t max);
    // Whether the thread has finished and everything found has been taken.
    bool Drained();
    // Entries found so far (taken or not).
    int Found() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The entries of a folder in name order without "." and ".." (and with no name twice), what a
// listing run reads; false in ok when the folder cannot be read. Stops early, with what it has,
// when cancel becomes true. Entries gone before their facts could be read are left out.
std::vector<DirEntry> ReadFolderEntries(
    const QString &folder, bool *ok, const std::atomic<bool> *cancel = nullptr);
