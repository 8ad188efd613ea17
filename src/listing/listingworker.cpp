#include "listing/listingworker.h"

#include "listing/wildcard.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <pthread.h>
#include <sys/stat.h>

namespace {

DirEntry EntryOf(const QString &name, const QFileInfo &info)
{
    DirEntry entry;
    entry.name = name;
    entry.isDir = info.isDir();
    entry.size = entry.isDir ? 0 : static_cast<quint64>(std::max<qint64>(0, info.size()));
    const QDateTime time = info.lastModified();
    entry.modified = time.isValid() ? time.toMSecsSinceEpoch() * 1000000 : 0;
    return entry;
}

bool Cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

} // namespace

std::vector<DirEntry> ReadFolderEntries(
    const QString &folder, bool *ok, const std::atomic<bool> *cancel)
{
    std::vector<DirEntry> entries;
    const QFileInfo folderInfo(folder);
    const bool readable = !folder.isEmpty() && folderInfo.isDir() && folderInfo.isReadable();
    if (ok)
        *ok = readable;
    if (!readable)
        return entries;
    QDirIterator it(WithSeparator(folder),
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext() && !Cancelled(cancel)) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Removed between the folder's read and its facts: gone, not a zero-byte file. A link
        // whose target is missing is still there.
        if (!info.exists() && !info.isSymLink())
            continue;
        entries.push_back(EntryOf(info.fileName(), info));
    }
    // Name order, names that differ only in case in a fixed order too; a name the folder gave
    // twice while it changed is kept once.
    std::sort(entries.begin(), entries.end(), [](const DirEntry &a, const DirEntry &b) {
        const int order = CompareNames(a.name, b.name);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    entries.erase(std::unique(entries.begin(), entries.end(),
                      [](const DirEntry &a, const DirEntry &b) { return a.name == b.name; }),
        entries.end());
    return entries;
}

struct ListingWorker::State
{
    ListingRequest request;
    std::atomic<bool> cancel {false};
    std::atomic<int> found {0};
    std::mutex mutex;
    std::condition_variable finishedChanged;
    std::deque<ListedEntry> ready;
    bool finished = false;
    std::thread thread;

    void Run();
    void ListFolder();
    void ScanTree(const QString &folder, std::set<std::pair<dev_t, ino_t>> &visited);
    void Add(const DirEntry &entry, const QString &folder);
};

void ListingWorker::State::Add(const DirEntry &entry, const QString &folder)
{
    ListedEntry listed;
    if (!MakeFileItem(entry, folder, request.viewMode, listed.item))
        return;
    if (listed.item.isDir) {
        listed.mimeName = QStringLiteral("inode/directory");
    } else {
        static const QMimeDatabase mimes;
        listed.mimeName = mimes.mimeTypeForFile(entry.name, QMimeDatabase::MatchExtension).name();
    }
    std::lock_guard lock(mutex);
    ready.push_back(std::move(listed));
    found.fetch_add(1, std::memory_order_relaxed);
}

void ListingWorker::State::ListFolder()
{
    const QString &folder = request.folder;
    bool ok = false;
    const std::vector<DirEntry> entries = ReadFolderEntries(folder, &ok, &cancel);
    if (!ok)
        return;
    const QString &itemFolder = request.itemFolder.isEmpty() ? folder : request.itemFolder;
    const QString path = WithSeparator(folder);
    if (!QDir(path).isRoot())
        Add(EntryOf(QStringLiteral(".."), QFileInfo(path + QStringLiteral(".."))), itemFolder);
    for (const DirEntry &entry : entries) {
        if (Cancelled(&cancel))
            return;
        Add(entry, itemFolder);
    }
}

void ListingWorker::State::ScanTree(
    const QString &folder, std::set<std::pair<dev_t, ino_t>> &visited)
{
    // A folder is known by its device and inode: a link back up the tree, or a folder renamed
    // while the walk goes on, is not walked twice.
    struct stat facts
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &facts) != 0 || !S_ISDIR(facts.st_mode))
        return;
    if (!visited.insert({facts.st_dev, facts.st_ino}).second)
        return;
    bool ok = false;
    const std::vector<DirEntry> entries = ReadFolderEntries(folder, &ok, &cancel);
    for (const DirEntry &entry : entries) {
        if (Cancelled(&cancel))
            return;
        if (entry.isDir)
            ScanTree(WithSeparator(folder) + entry.name, visited);
        else if (!request.pattern.isEmpty() && MatchNamePattern(request.pattern, entry.name))
            Add(entry, folder);
    }
}

void ListingWorker::State::Run()
{
    pthread_setname_np(pthread_self(), "tovimera-list");
    if (request.mode == ListingRequest::Scan) {
        std::set<std::pair<dev_t, ino_t>> visited;
        ScanTree(request.folder, visited);
    } else {
        ListFolder();
    }
    std::lock_guard lock(mutex);
    finished = true;
    finishedChanged.notify_all();
}

ListingWorker::~ListingWorker()
{
    Stop();
}

void ListingWorker::Start(const ListingRequest &request)
{
    Stop();
    m_state = std::make_shared<State>();
    m_state->request = request;
    State *state = m_state.get();
    m_state->thread = std::thread([state] { state->Run(); });
}

void ListingWorker::Stop()
{
    if (!m_state)
        return;
    m_state->cancel = true;
    if (m_state->thread.joinable())
        m_state->thread.join();
}

bool ListingWorker::IsRunning() const
{
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    return !m_state->finished;
}

bool ListingWorker::WaitFinished(int ms)
{
    if (!m_state)
        return true;
    std::unique_lock lock(m_state->mutex);
    return m_state->finishedChanged.wait_for(
        lock, std::chrono::milliseconds(ms), [this] { return m_state->finished; });
}

std::vector<ListedEntry> ListingWorker::Take(size_t max)
{
    std::vector<ListedEntry> taken;
    if (!m_state)
        return taken;
    std::lock_guard lock(m_state->mutex);
    const size_t count = std::min(max, m_state->ready.size());
    taken.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        taken.push_back(std::move(m_state->ready.front()));
        m_state->ready.pop_front();
    }
    return taken;
}

bool ListingWorker::Drained()
{
    if (!m_state)
        return true;
    std::lock_guard lock(m_state->mutex);
    return m_state->finished && m_state->ready.empty();
}

int ListingWorker::Found() const
{
    return m_state ? m_state->found.load(std::memory_order_relaxed) : 0;
}
