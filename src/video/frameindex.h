#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QImage;
class QObject;

// Where every frame of a video lies in time, found by demuxing and parsing the whole file
// without decoding it. Seeks by time alone are not frame exact: decoders and demuxers disagree
// about start times and B-frame delays, and a time between two frames lands on either. With
// the stream time of every frame known, frame n is the frame whose time is times[n].
struct FrameIndex
{
    // Stream time (ns, as seeks and positions count it) of each frame in presentation order.
    std::vector<std::int64_t> times;
    // Frame numbers of the key frames (frames a decoder can start from), ascending.
    std::vector<std::int64_t> keyFrames;
    int width = 0;
    int height = 0;
    int fpsNumerator = 0; // 0 when the container gives no rate; then derived from the times
    int fpsDenominator = 1;
    std::int64_t duration = 0; // ns, the end of the last frame
    bool hasAudio = false;
    // The stream stamps only some frames (MPEG program streams): after a seek into the middle
    // the decoder's times cannot be trusted, so frames are reached by decoding from the start
    // and counting.
    bool countFrames = false;
    // For streams that stamp only some pictures but whose display order is known from the
    // pictures themselves (MPEG-1/2 temporal references, MPEG-4 Part 2 picture types): the
    // frame number of every picture in decode order, and the stamps of the key pictures, so
    // that each picture gets its exact time back after a seek (FrameStamper). Empty otherwise.
    std::vector<std::int64_t> decodedFrames;
    struct Stamp
    {
        std::int64_t time; // stream time the demuxer gives the key picture (ns)
        std::int64_t picture; // its place in decode order
    };
    std::vector<Stamp> keyStamps; // ascending time
    // Display width / height of one pixel (1/1 for square pixels).
    int pixelAspectNumerator = 1;
    int pixelAspectDenominator = 1;

    std::int64_t frameCount() const { return std::int64_t(times.size()); }
    // Nominal length of one frame in ns (40 ms when nothing better is known).
    std::int64_t frameDuration() const;
    // The frame shown at stream time t: the last whose time is at most t (half a frame of
    // slack for rounding); 0 before the first.
    std::int64_t FrameAt(std::int64_t streamTime) const;
    // Where a seek to frame n goes: its time, or later where the frame before it lasts beyond
    // that (times rounded to the container's clock, as Matroska's milliseconds), so that the
    // decoder shows frame n and not the one before.
    std::int64_t SeekTime(std::int64_t n) const;
    // The key frame at or before frame n.
    std::int64_t KeyFrameAtOrBefore(std::int64_t n) const;
    // Whether pictures get their times from the index (see decodedFrames).
    bool restamped() const { return !decodedFrames.empty(); }
    // The decode-order place of the key picture stamped at stream time t (a quarter frame of
    // slack), −1 when none is.
    std::int64_t KeyPictureAt(std::int64_t streamTime) const;
    // The width the picture is shown at: its own stretched by the pixel aspect.
    int displayWidth() const;

    // MPEG-1/2 key pictures without a stamp that open a group of pictures: the group's time
    // code (in time) and the picture's place in decode order; ascending place.
    std::vector<Stamp> groupCodes;
    // The decode-order place of the key picture opening a group with the time code; of
    // several, the one shown nearest stream time near. −1 when none has it.
    std::int64_t GroupPictureAt(int timeCode, std::int64_t near) const;
};

// Builds the index of the file; false with a text for files that hold no video stream or
// cannot be read to their end (an index is whole or none). Reading goes on as long as data
// moves: it gives up only when nothing has moved for stallLimit. progress, when given, hears
// how far the file has been read (in thousandths) on the calling thread.
bool BuildFrameIndex(const QString &path, FrameIndex *index, QString *error,
    std::chrono::milliseconds stallLimit = std::chrono::seconds(3),
    const std::function<void(int permille)> &progress = {});

// The time code of an MPEG-1/2 group of pictures header (the four bytes after its start
// code), and that of the group header before the first picture of an access unit (-1 when
// there is none). Pictures carry no stamp of their own in many program streams; the time code
// finds a group again after a seek.
int MpegGroupTimeCode(const unsigned char *header);
int MpegGroupTimeCode(const unsigned char *data, std::size_t size);

// The same, from a small cache keyed by path, size and modification time, so that a video open
// in the player and the frame grabber share one index; indexes are also kept on disk (in
// FrameIndexCacheFolder), so that a long file seen before opens without reading it through.
// progress hears how far a build has read the file (see BuildFrameIndex).
std::shared_ptr<const FrameIndex> GetFrameIndex(const QString &path, QString *error,
    const std::function<void(int permille)> &progress = {});

// Whether GetFrameIndex would answer without reading the video through: its index is held in
// memory or stored on disk.
bool FrameIndexIsAtHand(const QString &path);

// GetFrameIndex on a thread of its own, so that no build holds the application's thread.
// done runs on the application's thread with whether the index could be made (and the reason
// when not); never once context (an object of that thread) is gone. Afterwards the index is at
// hand. Given firstPicture, the video's first picture is decoded before the index is built and
// handed to it the same way (when there is one); given progress, so is how far the build has
// read the file (in thousandths).
void GetFrameIndexInBackground(const QString &path, QObject *context,
    std::function<void(bool ok, const QString &error)> done,
    std::function<void(const QImage &picture)> firstPicture = {},
    std::function<void(int permille)> progress = {});

// Where indexes are kept on disk: the user's cache location (tests may point it elsewhere).
QString FrameIndexCacheFolder();
void SetFrameIndexCacheFolder(const QString &folder);
// Forgets the indexes held in memory (those on disk stay).
void ForgetFrameIndexes();

// An index as bytes and back; Read fails on anything damaged, never allocating more than the
// bytes can hold.
QByteArray WriteFrameIndex(const FrameIndex &index);
bool ReadFrameIndex(const QByteArray &bytes, FrameIndex *index);
