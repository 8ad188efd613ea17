#include "listing/listingworker.h"

#include "listing/wildcard.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <cerrno>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Nanoseconds since the epoch, kept to the millisecond as the list has always shown them.
qint64 ModifiedOf(const struct stat &facts)
{
    return (qint64(facts.st_mtim.tv_sec) * 1000 + facts.st_mtim.tv_nsec / 1000000) * 1000000;
}

// One name of a folder, as the system gave it (for the calls on it) and as it is shown.
struct FolderName
{
    QString name;
    std::string raw;
    unsigned char type = DT_UNKNOWN;
};

// A folder opened once: its names are read and their facts asked for relative to it, one call
// per entry with no path to walk, which is most of what a big listing costs.
class OpenedFolder
{
public:
    explicit OpenedFolder(const QString &path)
    {
        // O_DIRECTORY: a FIFO or a device in place of the folder fails instead of blocking.
        const int fd = ::open(
            QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return;
        m_dir = ::fdopendir(fd);
        if (!m_dir)
            ::close(fd);
    }
    ~OpenedFolder()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    OpenedFolder(const OpenedFolder &) = delete;
    OpenedFolder &operator=(const OpenedFolder &) = delete;

    bool IsOpen() const { return m_dir != nullptr; }

    bool Identity(std::pair<dev_t, ino_t> &identity) const
    {
        struct stat facts
        {
        };
        if (::fstat(::dirfd(m_dir), &facts) != 0)
            return false;
        identity = {facts.st_dev, facts.st_ino};
        return true;
    }

    // The names without "." and "..", in name order, each once (a folder that changes while it
    // is read may give one twice).
    std::vector<FolderName> Names(const std::atomic<bool> *cancel)
    {
        std::vector<FolderName> names;
        while (!Cancelled(cancel)) {
            errno = 0;
            const dirent *entry = ::readdir(m_dir);
            if (!entry)
                break;
            const char *raw = entry->d_name;
            if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
                continue;
            names.push_back({QFile::decodeName(raw), std::string(raw), entry->d_type});
        }
        // Names that differ only in case in a fixed order too.
        std::sort(names.begin(), names.end(), [](const FolderName &a, const FolderName &b) {
            const int order = CompareNames(a.name, b.name);
            return order != 0 ? order < 0 : a.name < b.name;
        });
        names.erase(std::unique(names.begin(), names.end(),
                        [](const FolderName &a, const FolderName &b) { return a.raw == b.raw; }),
            names.end());
        return names;
    }

    // The facts of an entry, through a link to what it names; false when the entry is gone. A
    // link whose target is missing is still there, empty, with its own time.
    bool Facts(const char *raw, const QString &name, DirEntry &entry) const
    {
        struct stat facts
        {
        };
        const int fd = ::dirfd(m_dir);
        const bool broken = ::fstatat(fd, raw, &facts, 0) != 0;
        if (broken
            && (::fstatat(fd, raw, &facts, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(facts.st_mode)))
            return false;
        entry.name = name;
        entry.isDir = S_ISDIR(facts.st_mode);
        entry.size
            = entry.isDir || broken ? 0 : static_cast<quint64>(std::max<off_t>(0, facts.st_size));
        entry.modified = ModifiedOf(facts);
        return true;
    }

private:
    DIR *m_dir = nullptr;
};

} // namespace

std::vector<DirEntry> ReadFolderEntries(
    const QString &folder, bool *ok, const std::atomic<bool> *cancel)
{
    std::vector<DirEntry> entries;
    OpenedFolder opened(folder.isEmpty() ? QString() : WithSeparator(folder));
    if (ok)
        *ok = opened.IsOpen();
    if (!opened.IsOpen())
        return entries;
    std::vector<FolderName> names = opened.Names(cancel);
    entries.reserve(names.size());
    for (FolderName &name : names) {
        if (Cancelled(cancel))
            break;
        // Removed between the folder's read and its facts: gone, not a zero-byte file.
        DirEntry entry;
        if (opened.Facts(name.raw.c_str(), name.name, entry))
            entries.push_back(std::move(entry));
    }
    return entries;
}

struct ListingWorker::State
{
    ListingRequest request;
    // The pattern without regard to case, as MatchNamePattern folds it, once for every name.
    QString foldedPattern;
    std::function<void()> whenFinished;
    std::atomic<bool> cancel {false};
    std::atomic<int> found {0};
    std::mutex mutex;
    std::condition_variable finishedChanged;
    std::deque<ListedEntry> ready;
    bool finished = false;
    std::thread thread;
    // MIME type by extension: the icon only needs the type the name gives, and a folder of a
    // hundred thousand photos has a handful of extensions.
    QHash<QString, QString> mimeOfExtension;

    // The facts of a scan's files are asked for by a helper while the walk reads the next
    // folders: one call per file is most of a scan. Results are handed on in the walk's order.
    struct FactsJob
    {
        std::shared_ptr<OpenedFolder> opened; // kept open for the calls relative to it
        QString folder;
        std::vector<FolderName> names;
        std::vector<DirEntry> entries;
        bool done = false; // under jobsMutex
    };
    std::mutex jobsMutex;
    std::condition_variable jobsChanged;
    std::deque<std::shared_ptr<FactsJob>> inWalkOrder; // submitted, not yet handed on
    std::deque<std::shared_ptr<FactsJob>> toDo; // submitted, not yet started
    bool walkDone = false;

    void Run();
    void ListFolder();
    void ScanTree(const QString &folder, std::set<std::pair<dev_t, ino_t>> &visited);
    void Submit(std::shared_ptr<FactsJob> job);
    void RunJob(FactsJob &job);
    // Hands on the finished jobs at the head of the walk's order; with wait, all of them.
    void HandOn(bool wait);
    void Helper();
    bool MakeListed(const DirEntry &entry, const QString &folder, ListedEntry &listed);
    void Add(const DirEntry &entry, const QString &folder);
    QString MimeNameOf(const QString &name);
};

QString ListingWorker::State::MimeNameOf(const QString &name)
{
    static const QMimeDatabase mimes;
    const QString extension = name.mid(FindExtensionIndex(name));
    if (extension.isEmpty())
        return mimes.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    auto known = mimeOfExtension.constFind(extension);
    if (known == mimeOfExtension.cend())
        known = mimeOfExtension.insert(
            extension, mimes.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name());
    return known.value();
}

bool ListingWorker::State::MakeListed(
    const DirEntry &entry, const QString &folder, ListedEntry &listed)
{
    if (!MakeFileItem(entry, folder, request.viewMode, listed.item))
        return false;
    listed.mimeName
        = listed.item.isDir ? QStringLiteral("inode/directory") : MimeNameOf(entry.name);
    return true;
}

void ListingWorker::State::Add(const DirEntry &entry, const QString &folder)
{
    ListedEntry listed;
    if (!MakeListed(entry, folder, listed))
        return;
    std::lock_guard lock(mutex);
    ready.push_back(std::move(listed));
    found.fetch_add(1, std::memory_order_relaxed);
}

void ListingWorker::State::ListFolder()
{
    const QString &folder = request.folder;
    if (folder.isEmpty())
        return;
    const QString path = WithSeparator(folder);
    OpenedFolder opened(path);
    if (!opened.IsOpen())
        return;
    const std::vector<FolderName> names = opened.Names(&cancel);
    const QString &itemFolder = request.itemFolder.isEmpty() ? folder : request.itemFolder;
    DirEntry entry;
    if (!QDir(path).isRoot() && opened.Facts("..", QStringLiteral(".."), entry))
        Add(entry, itemFolder);
    for (const FolderName &name : names) {
        if (Cancelled(&cancel))
            return;
        // Removed between the folder's read and its facts: gone, not a zero-byte file.
        if (opened.Facts(name.raw.c_str(), name.name, entry))
            Add(entry, itemFolder);
    }
}

void ListingWorker::State::ScanTree(
    const QString &folder, std::set<std::pair<dev_t, ino_t>> &visited)
{
    // In name order: runs of files (their facts asked for by the helper) between subfolders.
    struct Found
    {
        std::shared_ptr<FactsJob> files;
        QString subfolder;
    };
    std::vector<Found> found;
    {
        auto opened = std::make_shared<OpenedFolder>(folder);
        // A folder is known by its device and inode: a link back up the tree, or a folder
        // renamed while the walk goes on, is not walked twice.
        std::pair<dev_t, ino_t> identity;
        if (!opened->IsOpen() || !opened->Identity(identity) || !visited.insert(identity).second)
            return;
        const QString path = WithSeparator(folder);
        auto addFile = [&](FolderName &&name) {
            if (found.empty() || !found.back().files) {
                found.push_back({std::make_shared<FactsJob>(), {}});
                found.back().files->opened = opened;
                found.back().files->folder = folder;
            }
            found.back().files->names.push_back(std::move(name));
        };
        for (FolderName &name : opened->Names(&cancel)) {
            if (Cancelled(&cancel))
                return;
            // The type the folder gives saves a call for every subfolder and for every file the
            // pattern leaves out; links and file systems that give no type are asked.
            if (name.type == DT_DIR) {
                found.push_back({{}, path + name.name});
                continue;
            }
            const bool matches = !foldedPattern.isEmpty()
                && MatchWildcard(foldedPattern, name.name.toCaseFolded());
            if (name.type != DT_LNK && name.type != DT_UNKNOWN) {
                if (matches)
                    addFile(std::move(name));
                continue;
            }
            DirEntry entry;
            if (!opened->Facts(name.raw.c_str(), name.name, entry))
                continue;
            if (entry.isDir)
                found.push_back({{}, path + name.name});
            else if (matches)
                addFile(std::move(name));
        }
    }
    // The walk goes into the subfolders while the helper asks for the files' facts; only the
    // folders with files still waiting stay open.
    for (Found &one : found) {
        if (Cancelled(&cancel))
            return;
        if (one.files)
            Submit(std::move(one.files));
        else
            ScanTree(one.subfolder, visited);
    }
}

void ListingWorker::State::Submit(std::shared_ptr<FactsJob> job)
{
    // Enough folders ahead of what is handed on keeps both threads busy; the walk does a job
    // itself past that, so the descriptors held stay few.
    constexpr size_t kMaxAhead = 32;
    {
        std::lock_guard lock(jobsMutex);
        inWalkOrder.push_back(job);
        toDo.push_back(std::move(job));
    }
    jobsChanged.notify_all();
    for (;;) {
        HandOn(false);
        std::shared_ptr<FactsJob> own;
        {
            std::lock_guard lock(jobsMutex);
            if (inWalkOrder.size() <= kMaxAhead || toDo.empty())
                break;
            own = std::move(toDo.front());
            toDo.pop_front();
        }
        RunJob(*own);
    }
}

void ListingWorker::State::RunJob(FactsJob &job)
{
    job.entries.reserve(job.names.size());
    for (const FolderName &name : job.names) {
        if (Cancelled(&cancel))
            break;
        // Removed between the folder's read and its facts: gone, not a zero-byte file.
        DirEntry entry;
        if (job.opened->Facts(name.raw.c_str(), name.name, entry))
            job.entries.push_back(std::move(entry));
    }
    std::shared_ptr<OpenedFolder> closing = std::move(job.opened);
    {
        std::lock_guard lock(jobsMutex);
        job.done = true;
    }
    jobsChanged.notify_all();
}

void ListingWorker::State::HandOn(bool wait)
{
    for (;;) {
        std::shared_ptr<FactsJob> head;
        {
            std::unique_lock lock(jobsMutex);
            if (inWalkOrder.empty())
                return;
            if (!inWalkOrder.front()->done) {
                if (!wait)
                    return;
                // The walk is over: it does the jobs left rather than wait for the helper.
                if (!toDo.empty()) {
                    std::shared_ptr<FactsJob> own = std::move(toDo.front());
                    toDo.pop_front();
                    lock.unlock();
                    RunJob(*own);
                    continue;
                }
                jobsChanged.wait(lock, [this] { return inWalkOrder.front()->done; });
            }
            head = std::move(inWalkOrder.front());
            inWalkOrder.pop_front();
        }
        if (Cancelled(&cancel))
            continue;
        // A folder's files go to the list under one lock.
        std::vector<ListedEntry> made(head->entries.size());
        size_t count = 0;
        for (const DirEntry &entry : head->entries)
            count += MakeListed(entry, head->folder, made[count]) ? 1 : 0;
        std::lock_guard lock(mutex);
        for (size_t i = 0; i < count; ++i)
            ready.push_back(std::move(made[i]));
        found.fetch_add(int(count), std::memory_order_relaxed);
    }
}

void ListingWorker::State::Helper()
{
    pthread_setname_np(pthread_self(), "tovimera-facts");
    for (;;) {
        std::shared_ptr<FactsJob> job;
        {
            std::unique_lock lock(jobsMutex);
            jobsChanged.wait(lock, [this] { return walkDone || !toDo.empty(); });
            if (toDo.empty())
                return;
            job = std::move(toDo.front());
            toDo.pop_front();
        }
        RunJob(*job);
    }
}

void ListingWorker::State::Run()
{
    pthread_setname_np(pthread_self(), "tovimera-list");
    if (request.mode == ListingRequest::Scan) {
        std::thread helper([this] { Helper(); });
        std::set<std::pair<dev_t, ino_t>> visited;
        ScanTree(request.folder, visited);
        // Stopped or not, every job ends (a stopped one at once) and the helper with them.
        HandOn(true);
        {
            std::lock_guard lock(jobsMutex);
            walkDone = true;
        }
        jobsChanged.notify_all();
        helper.join();
    } else {
        ListFolder();
    }
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    finishedChanged.notify_all();
    if (whenFinished && !Cancelled(&cancel))
        whenFinished();
}

ListingWorker::~ListingWorker()
{
    Stop();
}

void ListingWorker::Start(const ListingRequest &request, std::function<void()> finished)
{
    Stop();
    m_state = std::make_shared<State>();
    m_state->request = request;
    m_state->whenFinished = std::move(finished);
    m_state->foldedPattern = request.pattern.toCaseFolded();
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
