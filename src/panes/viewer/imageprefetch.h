#pragma once

// Decoding ahead: while the user looks at one picture, a worker thread reads the pictures
// either side of it in the file list (at most one each side), together with the copy that the
// viewer draws when the picture is reduced. Stepping to a neighbour then takes the picture
// from here instead of decoding it.

#include "imaging/histogram.h"
#include "panes/viewer/viewergeometry.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// The size the viewer lays its picture out in.
struct PrefetchArea
{
    int availableWidth = 0;
    int availableHeight = 0;
    int border = 0;
    bool autoResize = true;
    // The information panel is open: the histogram is counted with the picture, while its rows
    // are still in the cache.
    bool countHistogram = false;
};

struct DecodedImage
{
    QString path;
    QImage bitmap; // Format_RGB32
    int width = 0;
    int height = 0;
    QImage displayCopy; // area-averaged copy at the fitted size; null when not reduced
    bool counted = false; // histogram holds the bitmap's counts
    Histogram histogram;
};

// Reads a picture for the viewer without side effects on the program's state (no retry copy,
// no message): null on any failure.
QImage DecodeImageQuietly(const QString &path, int *width, int *height);
// The area-averaged copy of a picture that the layout shows reduced; null when it is shown at
// its own size or enlarged.
QImage ReducedCopy(const QImage &bitmap, const DisplayLayout &layout);

class ImagePrefetch
{
public:
    ImagePrefetch();
    ~ImagePrefetch();
    ImagePrefetch(const ImagePrefetch &) = delete;
    ImagePrefetch &operator=(const ImagePrefetch &) = delete;

    // The pictures to hold next; anything else is dropped, and so is everything when the
    // folder of the new paths differs from the last request's.
    void Request(const QStringList &paths, const PrefetchArea &area);
    // Drops every picture and every waiting job.
    void Clear();
    // The picture of that file when it was decoded ahead and the file has not changed since;
    // waits for a decode of that file under way. Taken pictures leave the cache.
    bool Take(const QString &path, DecodedImage &image);
    // How many pictures are held or being made (tests and benchmarks).
    int HeldCount() const;
    // Blocks until no job is waiting or running (tests and benchmarks).
    void WaitIdle();

private:
    struct Entry
    {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        PrefetchArea area;
        bool done = false;
        bool running = false;
        DecodedImage image;
    };
    void Run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<Entry>> m_entries;
    QString m_folder;
    bool m_stop = false;
    std::thread m_worker;
};
