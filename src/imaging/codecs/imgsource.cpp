/*
 * Opens files for reading or writing and records an error code when opening fails. ImgSource reads
 * bytes from either a memory block or a stdio stream, keeping its own position and size.
 * ReadWholeFile ties the two together by sizing a vector from the source's size and filling it in
 * one read.
 */
#include "imaging/codecs/libcodecs_internal.h"
#include "imaging/codecs/regularfile.h"

#include <QFile>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace imglib {

namespace {

std::FILE *OpenPath(const QString &path, const char *mode)
{
    // An empty path gives null without calling fopen.
    if (path.isEmpty())
        return nullptr;
    return std::fopen(QFile::encodeName(path).constData(), mode);
}

} // namespace

#if defined(Q_OS_UNIX)
std::FILE *OpenRegularFile(const QString &path)
{
    const int fd = OpenRegularFileForRead(path);
    if (fd < 0)
        return nullptr;
    // If fdopen fails, no stream owns the descriptor yet, so it is closed here.
    std::FILE *file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}
#else
std::FILE *OpenRegularFile(const QString &path)
{
    return OpenPath(path, "rb");
}
#endif

FilePtr OpenForRead(const QString &path)
{
    FilePtr file(OpenRegularFile(path));
    if (!file)
        ImgSetLastError(IMG_ERR_FILE_OPEN);
    return file;
}

FilePtr OpenForWrite(const QString &path)
{
    FilePtr file(OpenPath(path, "wb"));
    if (!file)
        ImgSetLastError(IMG_ERR_FILE_OPEN);
    return file;
}

bool ReadWholeFile(const QString &path, std::vector<std::uint8_t> &bytes)
{
    FilePtr file = OpenForRead(path);
    if (!file)
        return false;
    ImgSource source(file.get());
    // A size that does not fit the address space cannot be read whole.
    if (source.size() > std::uint64_t(SIZE_MAX / 2)) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(source.size()));
    // A short read, such as a file that shrank after its size was taken, counts as a read error.
    if (source.read(bytes.data(), bytes.size()) != bytes.size()) {
        ImgSetLastError(IMG_ERR_FILE_READ);
        return false;
    }
    return true;
}

ImgSource::ImgSource(const std::uint8_t *data, std::size_t size)
    : m_data(data)
    , m_size(data ? size : 0)
{ }

ImgSource::ImgSource(std::FILE *file)
    : m_file(file)
{
    struct stat info;
    if (file && ::fstat(::fileno(file), &info) == 0 && info.st_size > 0)
        m_size = static_cast<std::uint64_t>(info.st_size);
    // The position starts at the stream's current offset; a failed ftell, which returns -1,
    // becomes 0.
    if (file)
        m_position = static_cast<std::uint64_t>(std::max<long>(0, std::ftell(file)));
}

std::size_t ImgSource::read(void *dst, std::size_t count)
{
    if (count == 0)
        return 0;
    if (m_file) {
        // File reads do not check m_size; the position advances only by the bytes actually read.
        std::size_t got = std::fread(dst, 1, count, m_file);
        m_position += got;
        return got;
    }
    if (m_position >= m_size)
        return 0;
    // For example, with size 10, position 8 and count 5, two bytes are copied.
    std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - m_position));
    std::memcpy(dst, m_data + m_position, got);
    m_position += got;
    return got;
}

bool ImgSource::seek(std::uint64_t position)
{
    if (m_file) {
        // Positions that do not fit a signed 64-bit offset are refused, and on any failure
        // m_position stays as it was.
        if (position > std::uint64_t(INT64_MAX)
            || ::fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0)
            return false;
        m_position = position;
        return true;
    }
    // Beyond the end is allowed, as for files; reads there return nothing.
    m_position = position;
    return true;
}

} // namespace imglib
