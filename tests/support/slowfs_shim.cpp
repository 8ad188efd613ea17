// A slow mount without FUSE: preloaded into a benchmark or a test, it adds a delay (20 ms, or
// $TOVIMERA_SLOW_MS) to every file-system call on a path under $TOVIMERA_SLOW_ROOT, as a
// pass-through file system over a slow link does: each open, each stat, each access test, each
// read, and each batch of 256 names read from a folder (what one getdents call brings). Calls
// relative to a descriptor opened there are slow too. Nothing else changes. The folder can also be
// set while the program runs, through tovimera_slowfs_set_root (found with dlsym).
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// Guards the three tables below; it is held only briefly, and never while delaying or calling the
// real function.
std::mutex g_mutex;
// Descriptors opened on a slow path by open, openat or opendir; read, pread64, the fstat calls,
// statx by descriptor, readdir and the relative *at calls consult it.
std::unordered_set<int> g_slowFds;
// Streams fopen opened on a slow path; only fread is slowed for them.
std::unordered_set<FILE *> g_slowFiles;
// For each open directory stream, how many names readdir has been asked for, so that a delay falls
// on every 256th.
std::unordered_map<DIR *, unsigned> g_namesRead;

// The slow folder: from the environment at start, or given later by the program preloaded with
// the shim (a test makes its fixture fast, then slow).
std::atomic<const char *> g_root {nullptr};

// The slow root, or null when nothing is slow.
const char *Root()
{
    // Runs once, on the first call. The environment is read only if no root is set yet, so a root
    // given through tovimera_slowfs_set_root before that call wins.
    static const bool fromEnvironment = [] {
        const char *root = std::getenv("TOVIMERA_SLOW_ROOT");
        if (root && *root && !g_root.load())
            g_root = root;
        return true;
    }();
    (void)fromEnvironment;
    // Acquire pairs with the release store in tovimera_slowfs_set_root, so the copied string is
    // seen complete.
    return g_root.load(std::memory_order_acquire);
}

// With $TOVIMERA_SLOW_TRACE set, each delay on the main thread is reported: what the interface
// thread still asks of the mount.
void Trace(const char *call)
{
    static const bool trace = std::getenv("TOVIMERA_SLOW_TRACE") != nullptr;
    // On Linux the main thread's id equals the process id; delays on other threads are not
    // reported.
    if (trace && gettid() == getpid()) {
        std::fprintf(stderr, "slowfs: %s on the main thread\n", call);
        void *frames[24];
        // Up to 24 frames written straight to descriptor 2, stderr.
        backtrace_symbols_fd(frames, backtrace(frames, 24), 2);
    }
}

void Delay()
{
    // Read once. An unset variable gives 20 ms; text atol cannot read gives 0, which means no
    // delay.
    static const long ms = [] {
        const char *text = std::getenv("TOVIMERA_SLOW_MS");
        return text ? std::atol(text) : 20L;
    }();
    // Milliseconds split into seconds and nanoseconds: 1500 ms gives {1, 500000000}.
    timespec wait {ms / 1000, (ms % 1000) * 1000000};
    // When interrupted, nanosleep writes the time left into wait, so the loop sleeps out the rest
    // instead of starting over.
    while (nanosleep(&wait, &wait) != 0) { }
}

bool SlowFd(int fd)
{
    std::lock_guard lock(g_mutex);
    return g_slowFds.count(fd) != 0;
}

// A path under the root, or a name relative to a descriptor opened under it.
bool SlowPath(int dirfd, const char *path)
{
    const char *root = Root();
    if (!root || !path)
        return false;
    // Absolute paths, and paths relative to the working directory, are compared as written against
    // the root; they are not resolved first.
    if (path[0] == '/' || dirfd == AT_FDCWD) {
        const size_t length = std::strlen(root);
        // The match must end at a separator or at the end of the path: with root /a/b, both /a/b
        // and /a/b/c match but /a/bc does not.
        return std::strncmp(path, root, length) == 0 && (path[length] == '/' || path[length] == 0);
    }
    // A name relative to another descriptor is slow exactly when that descriptor was noted slow.
    return SlowFd(dirfd);
}

// Records a new descriptor as slow or not; a failed open (a negative result) is ignored.
void NoteFd(int fd, bool slow)
{
    if (fd < 0)
        return;
    std::lock_guard lock(g_mutex);
    if (slow)
        g_slowFds.insert(fd);
    else
        g_slowFds.erase(fd); // a number reused after a close we did not see
}

template<typename F>
F Next(const char *name)
{
    // RTLD_NEXT finds the next definition after this library, normally the C library's, so that
    // each wrapper can call through to it.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list args)
{
    // The mode argument is passed only with O_CREAT or O_TMPFILE; varargs promote it to int, so it
    // is read as int.
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

int OpenAt(const char *name, int dirfd, const char *path, int flags, mode_t mode)
{
    using Fn = int (*)(int, const char *, int, ...);
    static Fn next = Next<Fn>(name);
    // The delay comes before the real open, as it would on a slow link.
    const bool slow = SlowPath(dirfd, path);
    if (slow)
        (Trace(name), Delay());
    const int fd = next(dirfd, path, flags, mode);
    // A fast descriptor is noted too, which clears a slow mark left on a reused number.
    NoteFd(fd, slow);
    return fd;
}

// Like OpenAt, for open and open64, with the path always taken relative to the working directory.
int Open(const char *name, const char *path, int flags, mode_t mode)
{
    using Fn = int (*)(const char *, int, ...);
    static Fn next = Next<Fn>(name);
    const bool slow = SlowPath(AT_FDCWD, path);
    if (slow)
        (Trace(name), Delay());
    const int fd = next(path, flags, mode);
    NoteFd(fd, slow);
    return fd;
}

FILE *OpenFile(const char *name, const char *path, const char *how)
{
    using Fn = FILE *(*)(const char *, const char *);
    static Fn next = Next<Fn>(name);
    const bool slow = SlowPath(AT_FDCWD, path);
    if (slow)
        (Trace(name), Delay());
    FILE *file = next(path, how);
    // Only slow streams are recorded; a failed fopen records nothing.
    if (file && slow) {
        std::lock_guard lock(g_mutex);
        g_slowFiles.insert(file);
    }
    return file;
}

} // namespace

extern "C" {

// Makes calls under root slow from now on; null makes none slow.
__attribute__((visibility("default"))) void tovimera_slowfs_set_root(const char *root)
{
    // The copy made by strdup is never freed here, so a pointer another thread already loaded
    // stays valid after a later call replaces it.
    g_root.store(root && *root ? strdup(root) : nullptr, std::memory_order_release);
}

int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    // va_start and va_end bracket the single read of the optional mode.
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Open("open", path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Open("open64", path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt("openat64", dirfd, path, flags, mode);
}

FILE *fopen(const char *path, const char *how)
{
    return OpenFile("fopen", path, how);
}

FILE *fopen64(const char *path, const char *how)
{
    return OpenFile("fopen64", path, how);
}

int fclose(FILE *file)
{
    using Fn = int (*)(FILE *);
    static Fn next = Next<Fn>("fclose");
    {
        std::lock_guard lock(g_mutex);
        // Unmarked before the real fclose, while the pointer still names this stream; erasing a
        // stream that was never recorded does nothing.
        g_slowFiles.erase(file);
    }
    return next(file);
}

size_t fread(void *buffer, size_t size, size_t count, FILE *file)
{
    using Fn = size_t (*)(void *, size_t, size_t, FILE *);
    static Fn next = Next<Fn>("fread");
    bool slow = false;
    {
        std::lock_guard lock(g_mutex);
        // Looked up under the lock; the delay then runs without the lock, so other threads are not
        // held up.
        slow = g_slowFiles.count(file) != 0;
    }
    if (slow)
        (Trace(__func__), Delay());
    return next(buffer, size, count, file);
}

ssize_t read(int fd, void *buffer, size_t count)
{
    using Fn = ssize_t (*)(int, void *, size_t);
    static Fn next = Next<Fn>("read");
    // One delay per call, whatever the count, so many small reads cost more than one large read.
    if (SlowFd(fd))
        (Trace(__func__), Delay());
    return next(fd, buffer, count);
}

ssize_t pread64(int fd, void *buffer, size_t count, off_t offset)
{
    using Fn = ssize_t (*)(int, void *, size_t, off_t);
    static Fn next = Next<Fn>("pread64");
    if (SlowFd(fd))
        (Trace(__func__), Delay());
    return next(fd, buffer, count, offset);
}

int close(int fd)
{
    using Fn = int (*)(int);
    static Fn next = Next<Fn>("close");
    // The mark is removed before the real close, so it is gone by the time the number can be
    // reused.
    NoteFd(fd, false);
    return next(fd);
}

// Path-taking stat wrappers: each finds the real function by its own name and is delayed when the
// path is under the root.
#define SLOW_STAT(NAME, STRUCT)                                                                    \
    int NAME(const char *path, struct STRUCT *facts)                                               \
    {                                                                                              \
        using Fn = int (*)(const char *, struct STRUCT *);                                         \
        static Fn next = Next<Fn>(#NAME);                                                          \
        if (SlowPath(AT_FDCWD, path))                                                              \
            (Trace(#NAME), Delay());                                                               \
        return next(path, facts);                                                                  \
    }
SLOW_STAT(stat, stat)
SLOW_STAT(stat64, stat64)
SLOW_STAT(lstat, stat)
SLOW_STAT(lstat64, stat64)

#define SLOW_STATAT(NAME, STRUCT)                                                                  \
    int NAME(int dirfd, const char *path, struct STRUCT *facts, int flags)                         \
    {                                                                                              \
        using Fn = int (*)(int, const char *, struct STRUCT *, int);                               \
        static Fn next = Next<Fn>(#NAME);                                                          \
        if (SlowPath(dirfd, path))                                                                 \
            (Trace(#NAME), Delay());                                                               \
        return next(dirfd, path, facts, flags);                                                    \
    }
SLOW_STATAT(fstatat, stat)
SLOW_STATAT(fstatat64, stat64)

int statx(int dirfd, const char *path, int flags, unsigned int mask, struct statx *facts)
{
    using Fn = int (*)(int, const char *, int, unsigned int, struct statx *);
    static Fn next = Next<Fn>("statx");
    // With AT_EMPTY_PATH and an empty path, statx describes dirfd itself, so that descriptor's
    // mark decides.
    const bool byFd = (flags & AT_EMPTY_PATH) && path[0] == 0;
    if (byFd ? SlowFd(dirfd) : SlowPath(dirfd, path))
        (Trace(__func__), Delay());
    return next(dirfd, path, flags, mask, facts);
}

int access(const char *path, int how)
{
    using Fn = int (*)(const char *, int);
    static Fn next = Next<Fn>("access");
    if (SlowPath(AT_FDCWD, path))
        (Trace(__func__), Delay());
    return next(path, how);
}

int faccessat(int dirfd, const char *path, int how, int flags)
{
    using Fn = int (*)(int, const char *, int, int);
    static Fn next = Next<Fn>("faccessat");
    if (SlowPath(dirfd, path))
        (Trace(__func__), Delay());
    return next(dirfd, path, how, flags);
}

// A slow stream is delayed before its 1st, 257th and 513th name and so on, where the count before
// the increment is 0, 256 and 512. Calls past the last name count too.
#define SLOW_READDIR(NAME, ENTRY)                                                                  \
    struct ENTRY *NAME(DIR *dir)                                                                   \
    {                                                                                              \
        using Fn = struct ENTRY *(*)(DIR *);                                                       \
        static Fn next = Next<Fn>(#NAME);                                                          \
        if (SlowFd(dirfd(dir))) {                                                                  \
            unsigned read = 0;                                                                     \
            {                                                                                      \
                std::lock_guard lock(g_mutex);                                                     \
                read = g_namesRead[dir]++;                                                         \
            }                                                                                      \
            if (read % 256 == 0)                                                                   \
                (Trace(#NAME), Delay());                                                           \
        }                                                                                          \
        return next(dir);                                                                          \
    }
SLOW_READDIR(readdir, dirent)
SLOW_READDIR(readdir64, dirent64)

DIR *opendir(const char *path)
{
    using Fn = DIR *(*)(const char *);
    static Fn next = Next<Fn>("opendir");
    const bool slow = SlowPath(AT_FDCWD, path);
    if (slow)
        (Trace(__func__), Delay());
    DIR *dir = next(path);
    // The stream's descriptor is noted, so that readdir and fstat on it are judged by SlowFd.
    if (dir)
        NoteFd(dirfd(dir), slow);
    return dir;
}

#define SLOW_FSTAT(NAME, STRUCT)                                                                   \
    int NAME(int fd, struct STRUCT *facts)                                                         \
    {                                                                                              \
        using Fn = int (*)(int, struct STRUCT *);                                                  \
        static Fn next = Next<Fn>(#NAME);                                                          \
        if (SlowFd(fd))                                                                            \
            (Trace(#NAME), Delay());                                                               \
        return next(fd, facts);                                                                    \
    }
SLOW_FSTAT(fstat, stat)
SLOW_FSTAT(fstat64, stat64)

int closedir(DIR *dir)
{
    using Fn = int (*)(DIR *);
    static Fn next = Next<Fn>("closedir");
    {
        std::lock_guard lock(g_mutex);
        g_namesRead.erase(dir);
        // dirfd is read before the real closedir frees the stream, so that a reused pointer or
        // number starts with no entries.
        g_slowFds.erase(dirfd(dir));
    }
    return next(dir);
}

} // extern "C"
