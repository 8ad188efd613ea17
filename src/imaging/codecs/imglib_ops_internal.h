#pragma once

// Shared helpers of the pixel operations: argument checks and splitting rows over the cores.

#include "imaging/codecs/imglib.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace imglib {

// A usable picture: a buffer and a size the readers would accept too, so that byte counts
// never overflow. Sets the bad-parameter code otherwise.
inline bool CheckImageArgs(const void *pixels, int width, int height)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || width > kImgMaxSide
        || height > kImgMaxSide || static_cast<std::int64_t>(width) * height > kImgMaxPixels) {
        ImgSetLastError(IMG_ERR_BAD_PARAM);
        return false;
    }
    return true;
}

inline size_t ByteCount(int width, int height)
{
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
}

// Uninitialised scratch memory; null when the allocation fails (the caller reports it).
template<class T>
std::unique_ptr<T[]> TryAllocate(size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<class T>
using LargeBuffer = std::unique_ptr<T[], FreeDeleter>;

// Uninitialised memory for a whole picture. Touching a fresh large block page by page costs a
// fault per 4 KiB, more than many operations themselves, so on Linux the block is aligned for
// and asks for huge pages. Null when the allocation fails.
template<class T>
LargeBuffer<T> TryAllocateLarge(size_t count)
{
    const size_t bytes = count * sizeof(T);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t kHugePage = size_t(2) << 20;
    if (bytes >= 2 * kHugePage) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void *p = std::aligned_alloc(kHugePage, rounded);
        if (p != nullptr)
            madvise(p, rounded, MADV_HUGEPAGE);
        return LargeBuffer<T>(static_cast<T *>(p));
    }
#endif
    return LargeBuffer<T>(static_cast<T *>(std::malloc(std::max<size_t>(bytes, 1))));
}

// Operations from src to dst read source rows after writing destination rows, so a
// destination that overlaps the source gets its own copy of the source to read. Returns the
// source to read, or null (memory code set) when the copy cannot be made.
inline const std::uint8_t *SeparateSource(const std::uint8_t *src, size_t srcBytes,
    const std::uint8_t *dst, size_t dstBytes, LargeBuffer<std::uint8_t> &copy)
{
    const auto s = reinterpret_cast<std::uintptr_t>(src);
    const auto d = reinterpret_cast<std::uintptr_t>(dst);
    if (s + srcBytes <= d || d + dstBytes <= s)
        return src;
    copy = TryAllocateLarge<std::uint8_t>(srcBytes);
    if (!copy) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return nullptr;
    }
    std::copy(src, src + srcBytes, copy.get());
    return copy.get();
}

// Runs fn() and turns a failed allocation inside it into the memory code. Worker threads never
// allocate through throwing paths, so this is only needed on the calling thread.
template<class Fn>
int CatchOutOfMemory(Fn &&fn)
{
    try {
        return fn();
    } catch (const std::bad_alloc &) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return 0;
    }
}

inline int WorkerCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 8u));
}

// Runs fn(begin, end) over [0, count) split in contiguous bands, one per core, when there is
// enough work (minPerBand items per band at least); the calling thread takes the first band.
// Falls back to running everything here when a thread cannot be started.
template<class Fn>
void ParallelBands(int count, int minPerBand, Fn &&fn)
{
    const int bands = std::min(WorkerCount(), count / std::max(minPerBand, 1));
    if (bands < 2) {
        fn(0, count);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(bands - 1));
    auto bandStart = [&](int band) {
        return static_cast<int>(static_cast<std::int64_t>(count) * band / bands);
    };
    int leftOver = count; // start of the bands no thread took
    for (int band = 1; band < bands; ++band) {
        try {
            threads.emplace_back(fn, bandStart(band), bandStart(band + 1));
        } catch (const std::system_error &) {
            leftOver = bandStart(band);
            break;
        }
    }
    fn(0, bandStart(1));
    if (leftOver < count)
        fn(leftOver, count);
    for (std::thread &thread : threads)
        thread.join();
}

// ParallelBands for work whose bands need memory of their own: fn returns false when its band
// could not get it; then IMG_ERR_MEMORY is set and the result is false.
template<class Fn>
bool ParallelBandsOrOutOfMemory(int count, int minPerBand, Fn &&fn)
{
    std::atomic<bool> outOfMemory = false;
    ParallelBands(count, minPerBand, [&](int begin, int end) {
        if (!fn(begin, end))
            outOfMemory = true;
    });
    if (outOfMemory) {
        ImgSetLastError(IMG_ERR_MEMORY);
        return false;
    }
    return true;
}

// Pixels per band below which a second thread costs more than it saves.
inline constexpr int kMinPixelsPerBand = 1 << 16;

inline int MinRowsPerBand(int width)
{
    return std::max(1, kMinPixelsPerBand / std::max(width, 1));
}

} // namespace imglib
