#include "clips.h"
#include "support/test_support.h"
#include "video/framegrabber.h"
#include "video/frameindex.h"
#include "video/videograph.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class KeyFrameSeek : public ::testing::TestWithParam<Clip>
{
};

std::string ClipName(const ::testing::TestParamInfo<Clip> &info)
{
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

int Shown(const VideoGraph &graph)
{
    return ReadFrameCode(graph.GetCurrentImage());
}

// Streams that stamp few pictures: the index knows every key frame and the picture order
// without decoding, so nothing is counted from the first frame.
TEST_P(KeyFrameSeek, IndexHoldsTheKeyFramesAndEveryPicturesPlace)
{
    const Clip &clip = GetParam();
    FrameIndex index;
    QString error;
    ASSERT_TRUE(BuildFrameIndex(ClipPath(clip), &index, &error)) << error.toStdString();
    EXPECT_EQ(index.frameCount(), clip.spec.frames);
    EXPECT_FALSE(index.countFrames);
    ASSERT_TRUE(index.restamped());
    ASSERT_EQ(index.decodedFrames.size(), size_t(clip.spec.frames));
    // Decode order to display order is a permutation.
    std::vector<std::int64_t> sorted = index.decodedFrames;
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 0; k < sorted.size(); ++k)
        ASSERT_EQ(sorted[k], std::int64_t(k));
    // Every key picture is known by its stamp or its group's time code, and sits at the frame
    // the index calls key.
    ASSERT_EQ(index.keyStamps.size() + index.groupCodes.size(), index.keyFrames.size());
    ASSERT_GE(index.keyFrames.size(), size_t(clip.spec.frames / clip.spec.keyInterval));
    for (const FrameIndex::Stamp &stamp : index.keyStamps) {
        EXPECT_EQ(index.KeyPictureAt(stamp.time), stamp.picture);
        const std::int64_t frame = index.decodedFrames[size_t(stamp.picture)];
        EXPECT_TRUE(std::binary_search(index.keyFrames.begin(), index.keyFrames.end(), frame));
    }
    for (const FrameIndex::Stamp &code : index.groupCodes) {
        const std::int64_t frame = index.decodedFrames[size_t(code.picture)];
        EXPECT_EQ(index.GroupPictureAt(int(code.time), index.times[size_t(frame)]), code.picture);
        EXPECT_TRUE(std::binary_search(index.keyFrames.begin(), index.keyFrames.end(), frame));
    }
}

TEST_P(KeyFrameSeek, DeepSeeksStepsAndGrabsAreExactAndStartAtAKeyFrame)
{
    const Clip &clip = GetParam();
    const std::int64_t n = clip.spec.frames;
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(ClipPath(clip))) << graph.ErrorText().toStdString();
    ASSERT_EQ(graph.FrameCount(), n);
    for (std::int64_t f : {n - 50, n / 2 + 1, n - 1, std::int64_t(1000), std::int64_t(7)}) {
        ASSERT_TRUE(graph.SeekToFrame(f)) << graph.ErrorText().toStdString();
        EXPECT_EQ(Shown(graph), f) << "seek to " << f;
        EXPECT_EQ(graph.GetCurrentPosition(), f);
        // Decoded from the key frame before it, not from the start.
        if (f > 100) {
            const std::int64_t key = graph.Index().KeyFrameAtOrBefore(f);
            EXPECT_LT(graph.DecodedPictures(), f - key + 4 * clip.spec.keyInterval)
                << "seek to " << f;
        }
    }
    ASSERT_TRUE(graph.SeekToFrame(n - 40));
    for (std::int64_t f = n - 41; f >= n - 45; --f) {
        ASSERT_TRUE(graph.StepFrame(-1));
        EXPECT_EQ(Shown(graph), f);
    }
    ASSERT_TRUE(graph.StepFrame(+1));
    EXPECT_EQ(Shown(graph), n - 44);

    TempFolder folder;
    for (int f : {int(n) - 3, 1234}) {
        const QString still = folder.file(QStringLiteral("%1.jpg").arg(f));
        ASSERT_NE(GrabVideoFrame(ClipPath(clip), still, f), 0);
        EXPECT_EQ(ReadFrameCode(QImage(still)), f);
    }
}

TEST_P(KeyFrameSeek, PlayingFromTheStartShowsEveryFrameWithItsPosition)
{
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(ClipPath(GetParam())));
    ASSERT_TRUE(graph.SeekToFrame(1500));
    std::vector<std::int64_t> painted;
    QObject::connect(&graph, &VideoGraph::frameChanged, [&](const QImage &image, std::int64_t f) {
        EXPECT_EQ(ReadFrameCode(image), f);
        EXPECT_EQ(graph.GetCurrentPosition(), f);
        painted.push_back(f);
    });
    ASSERT_TRUE(graph.Run());
    const std::int64_t deadline = 10000;
    QElapsedTimer timer;
    timer.start();
    while (graph.GetCurrentPosition() < 1510 && timer.elapsed() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(graph.Pause());
    ASSERT_FALSE(painted.empty());
    EXPECT_TRUE(std::is_sorted(painted.begin(), painted.end()));
    EXPECT_GE(painted.back(), 1510);
}

TEST_P(KeyFrameSeek, AsynchronousPositioningReturnsAtOnceAndTheNewestRequestWins)
{
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(ClipPath(GetParam())));
    const std::int64_t n = graph.FrameCount();
    std::vector<std::int64_t> reached;
    QObject::connect(&graph, &VideoGraph::positionReached, [&](std::int64_t frame, bool ok) {
        EXPECT_TRUE(ok) << frame;
        reached.push_back(frame);
    });
    const auto waitForReached = [&](size_t count) {
        QElapsedTimer timer;
        timer.start();
        while (reached.size() < count && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return reached.size() >= count;
    };

    graph.SeekToFrameAsync(n - 30);
    // Returned before the frame is there: the old one is still on screen.
    EXPECT_TRUE(graph.IsSeeking());
    EXPECT_EQ(Shown(graph), 0);
    const std::int64_t middle = n / 2 + 3;
    graph.SeekToFrameAsync(middle);
    ASSERT_TRUE(waitForReached(1));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(reached, std::vector<std::int64_t> {middle});
    EXPECT_EQ(Shown(graph), middle);
    EXPECT_FALSE(graph.IsSeeking());

    // Steps back and forth, each ending on its frame.
    std::int64_t expected = middle;
    for (int delta : {-1, -1, -1, -1, +1, -1, +1, +1}) {
        expected += delta;
        graph.StepFrameAsync(delta);
        ASSERT_TRUE(waitForReached(reached.size() + 1));
        EXPECT_EQ(reached.back(), expected);
        EXPECT_EQ(Shown(graph), expected);
    }

    // A waiting call settles a request under way first.
    graph.SeekToFrameAsync(100);
    ASSERT_TRUE(graph.SeekToFrame(200));
    EXPECT_EQ(reached.back(), 100);
    EXPECT_EQ(Shown(graph), 200);
    EXPECT_FALSE(graph.IsSeeking());
}

// A long file cut short opens with what is left, and its frames are positioned exactly (the
// AVI has lost its index with its end).
TEST_P(KeyFrameSeek, ATruncatedFileIsPositionedAsFarAsItsDataGoes)
{
    const Clip &clip = GetParam();
    QFile whole(ClipPath(clip));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    TempFolder folder;
    const QString name = QString::fromLatin1(clip.name);
    const QString cut = folder.write(QStringLiteral("cut-") + name, bytes.left(bytes.size() * 3 / 5));
    VideoGraph graph;
    ASSERT_TRUE(graph.Open(cut)) << graph.ErrorText().toStdString();
    const std::int64_t n = graph.FrameCount();
    EXPECT_GT(n, clip.spec.frames / 3);
    EXPECT_LT(n, clip.spec.frames * 4 / 5);
    std::int64_t reached = -1;
    QObject::connect(&graph, &VideoGraph::positionReached,
        [&](std::int64_t frame, bool ok) { reached = ok ? frame : -2; });
    // n − 1: the last whole picture before the cut; n − 13: a group before it.
    for (std::int64_t f : {n / 2, n - 1, n / 3, n - 13, n * 2 / 3}) {
        reached = -1;
        graph.SeekToFrameAsync(f);
        QElapsedTimer timer;
        timer.start();
        while (reached == -1 && timer.elapsed() < 15000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(reached, f);
        EXPECT_EQ(Shown(graph), f) << "of " << n;
    }
    ASSERT_TRUE(graph.StepFrame(-1));
    EXPECT_EQ(Shown(graph), n * 2 / 3 - 1);
}

INSTANTIATE_TEST_SUITE_P(Long, KeyFrameSeek, ::testing::ValuesIn(LongPlayerClips()), ClipName);

// Indexes are kept on disk: a long file seen before is not read through again.
TEST(FrameIndexCache, StoredIndexesAreUsedAndDamagedOnesRebuilt)
{
    TempFolder folder;
    SetFrameIndexCacheFolder(folder.path());
    ForgetFrameIndexes();
    const QString video = ClipPath("long.mpg");
    QString error;
    const std::shared_ptr<const FrameIndex> built = GetFrameIndex(video, &error);
    ASSERT_TRUE(built) << error.toStdString();
    const QStringList stored = QDir(folder.path()).entryList({QStringLiteral("*.idx")});
    ASSERT_EQ(stored.size(), 1);
    const QString storedPath = folder.file(stored.front());

    // What comes back from disk is what was built.
    const QByteArray bytes = WriteFrameIndex(*built);
    FrameIndex read;
    ASSERT_TRUE(ReadFrameIndex(bytes, &read));
    EXPECT_EQ(read.times, built->times);
    EXPECT_EQ(read.keyFrames, built->keyFrames);
    EXPECT_EQ(read.decodedFrames, built->decodedFrames);
    ASSERT_EQ(read.keyStamps.size(), built->keyStamps.size());
    ASSERT_EQ(read.groupCodes.size(), built->groupCodes.size());
    ASSERT_FALSE(built->groupCodes.empty());
    for (size_t i = 0; i < built->groupCodes.size(); ++i) {
        EXPECT_EQ(read.groupCodes[i].time, built->groupCodes[i].time);
        EXPECT_EQ(read.groupCodes[i].picture, built->groupCodes[i].picture);
    }
    EXPECT_EQ(read.width, built->width);
    EXPECT_EQ(read.countFrames, built->countFrames);

    // The stored file is the one used: a marked copy comes back.
    FrameIndex marked = *built;
    marked.width = 1234;
    ASSERT_TRUE(QFile(storedPath).remove());
    ASSERT_FALSE(folder.write(QStringLiteral("marked"), WriteFrameIndex(marked)).isEmpty());
    ASSERT_TRUE(QFile::rename(folder.file(QStringLiteral("marked")), storedPath));
    ForgetFrameIndexes();
    EXPECT_EQ(GetFrameIndex(video, &error)->width, 1234);

    // Damaged bytes are refused: cuts anywhere, a count far beyond the data, a key frame out of
    // range; a damaged stored file is built again.
    for (qsizetype cut :
        {qsizetype(0), qsizetype(5), qsizetype(40), bytes.size() / 2, bytes.size() - 1})
        EXPECT_FALSE(ReadFrameIndex(bytes.left(cut), &read)) << cut;
    QByteArray huge = bytes;
    // The count of times follows the fixed header (2 + 6 four-byte fields, 8 bytes, 2 flags).
    huge[42] = char(0x7f);
    EXPECT_FALSE(ReadFrameIndex(huge, &read));
    FrameIndex outOfRange = *built;
    outOfRange.keyFrames.push_back(outOfRange.frameCount());
    EXPECT_FALSE(ReadFrameIndex(WriteFrameIndex(outOfRange), &read));
    QFile file(storedPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.left(bytes.size() / 3));
    file.close();
    ForgetFrameIndexes();
    const std::shared_ptr<const FrameIndex> rebuilt = GetFrameIndex(video, &error);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->times, built->times);
    EXPECT_EQ(rebuilt->width, built->width);
    SetFrameIndexCacheFolder(QString());
}

// A first index built on a thread of its own answers on the application's thread, and not at
// all to a caller that is gone.
TEST(FrameIndexCache, BackgroundBuildsAnswerOnTheApplicationsThreadWhileTheirCallerLives)
{
    TempFolder folder;
    SetFrameIndexCacheFolder(folder.path());
    ForgetFrameIndexes();
    const QString video = ClipPath("long.mpg");
    const QString broken = folder.write(QStringLiteral("broken.mpg"), QByteArray(4096, 'x'));
    ASSERT_FALSE(FrameIndexIsAtHand(video));

    struct Answer
    {
        int calls = 0;
        bool ok = false;
        QString error;
        bool onAppThread = false;
    };
    Answer good, bad, gone;
    const auto record = [](Answer *answer) {
        return [answer](bool ok, const QString &error) {
            ++answer->calls;
            answer->ok = ok;
            answer->error = error;
            answer->onAppThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    };
    QObject caller;
    auto *leaving = new QObject;
    GetFrameIndexInBackground(video, &caller, record(&good));
    GetFrameIndexInBackground(broken, &caller, record(&bad));
    GetFrameIndexInBackground(video, leaving, record(&gone));
    delete leaving;
    // Nothing answers before the event loop runs.
    EXPECT_EQ(good.calls + bad.calls, 0);
    QElapsedTimer timer;
    timer.start();
    while (!(good.calls && bad.calls) && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(good.calls && bad.calls);
    EXPECT_TRUE(good.ok);
    EXPECT_TRUE(good.onAppThread);
    EXPECT_TRUE(FrameIndexIsAtHand(video));
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.isEmpty());
    EXPECT_TRUE(bad.onAppThread);
    EXPECT_FALSE(FrameIndexIsAtHand(broken));
    // The third build ends too; its answer is dropped.
    timer.restart();
    while (timer.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(gone.calls, 0);
    EXPECT_EQ(good.calls, 1);
    // Held in memory or stored on disk: a new process would find the stored one.
    ForgetFrameIndexes();
    EXPECT_TRUE(FrameIndexIsAtHand(video));
    SetFrameIndexCacheFolder(QString());
}

} // namespace
// An index is whole or none: a build that gives up early never hands back part of the file,
// and the reading reports how far it got.
TEST(FrameIndexBuild, AnIndexIsWholeOrNoneAndReportsItsProgress)
{
    for (const Clip &clip : LongPlayerClips()) {
        const QString video = ClipPath(clip);
        ASSERT_FALSE(video.isEmpty()) << clip.name;
        // No stall allowed at all: whatever comes back is the whole file or a failure.
        FrameIndex index;
        QString error;
        if (BuildFrameIndex(video, &index, &error, std::chrono::milliseconds(0)))
            EXPECT_EQ(index.frameCount(), clip.spec.frames) << clip.name;
        else
            EXPECT_FALSE(error.isEmpty()) << clip.name;
        std::vector<int> reported;
        ASSERT_TRUE(BuildFrameIndex(video, &index, &error, std::chrono::seconds(3),
            [&](int permille) { reported.push_back(permille); }))
            << error.toStdString();
        EXPECT_EQ(index.frameCount(), clip.spec.frames) << clip.name;
        ASSERT_FALSE(reported.empty()) << clip.name;
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end())) << clip.name;
        EXPECT_EQ(reported.back(), 1000) << clip.name;
    }
}
