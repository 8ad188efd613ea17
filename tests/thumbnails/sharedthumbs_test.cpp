/*
 * Tests the shared thumbnail cache in the desktop's XDG layout. The checks cover how a cell size
 * is mapped to a cache size, the folder, the file URI and the entry path. They show that building
 * a cell for a large picture writes an entry with its URI, mtime and width keys and with
 * owner-only mode, and that GIO reads that entry as valid. A fresh entry from another program is
 * used, while a stale, foreign or damaged one is ignored and then replaced. The fixture points
 * XDG_CACHE_HOME at a temporary folder, so the user's real cache is never touched.
 */
#include "support/environment.h"
#include "support/test_support.h"
#include "thumbnails/sharedthumbs.h"
#include "thumbnails/thumbbuild.h"

#include <gtest/gtest.h>

#include <functional>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QUrl>

#include <sys/stat.h>

namespace {

class SharedThumbnailTest : public ::testing::Test
{
protected:
    // cacheHome is set from cache.path() in the initializer. That works because cache is declared
    // before cacheHome and so is built first; in reverse order the variable would be restored
    // before the temporary folders are removed.
    SharedThumbnailTest()
        : cacheHome("XDG_CACHE_HOME", QFile::encodeName(cache.path()))
    {
        style.imageColor = 0x00C0FFFF;
    }

    // A 400 × 300 picture of one colour.
    QString Picture(const char *name, const QColor &color)
    {
        // 400 × 300 is larger than the 128 size, so an entry is written; the 60 × 40 picture below
        // is not given one.
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(color);
        const QString path = folder.file(QString::fromUtf8(name));
        image.save(path);
        return path;
    }

    ThumbnailCell Cell(const QString &path)
    {
        ThumbnailJob job;
        job.index = 0;
        job.picturePath = path;
        // The extension keeps the leading dot, for example ".jpg".
        job.extension = QLatin1Char('.') + QFileInfo(path).suffix();
        job.kind = MediaKindImage;
        return BuildThumbnailCell(job, style);
    }

    // What another program would have written: one colour, the given keys.
    void WriteEntry(const QString &path, const QColor &color, const QString &uri, qint64 mtime)
    {
        QImage entry(128, 96, QImage::Format_RGB32);
        entry.fill(color);
        entry.setText(QStringLiteral("Thumb::URI"), uri);
        entry.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        // The thumbnail folder under the temporary cache home does not exist until something
        // creates it, and save would fail without it.
        QDir().mkpath(SharedThumbnailFolder(128));
        ASSERT_TRUE(entry.save(SharedThumbnailPath(path, 128), "PNG"));
    }

    static QRgb Centre(const ThumbnailCell &cell)
    {
        // The alpha bits are forced to opaque so that the comparison with QColor::rgb, which is
        // always opaque, looks only at the colour.
        return cell.cell.pixel(cell.cell.width() / 2, cell.cell.height() / 2) | 0xFF000000;
    }

    TempFolder cache;
    TempFolder folder;
    ScopedEnvironment cacheHome;
    CellStyle style;
};

// Whole seconds since the epoch, the unit written into Thumb::MTime.
qint64 MTime(const QString &path)
{
    return QFileInfo(path).lastModified().toSecsSinceEpoch();
}

} // namespace

TEST_F(SharedThumbnailTest, NamesFollowTheDesktopsUriForm)
{
    // By these cases, cells of 70 × 70 and 128 × 100 map to 128, 200 × 150 maps to 256, and 300 ×
    // 300 maps to 0.
    EXPECT_EQ(SharedThumbnailSize(70, 70), 128);
    EXPECT_EQ(SharedThumbnailSize(128, 100), 128);
    EXPECT_EQ(SharedThumbnailSize(200, 150), 256);
    EXPECT_EQ(SharedThumbnailSize(300, 300), 0);
    EXPECT_EQ(SharedThumbnailFolder(128), cache.path() + QStringLiteral("/thumbnails/normal"));
    EXPECT_EQ(SharedThumbnailFolder(256), cache.path() + QStringLiteral("/thumbnails/large"));
    // As expected here, the non-ASCII letters become percent-escaped UTF-8 bytes, and the space
    // and ';' are escaped, while '(', ')' and '&' are left as they are.
    EXPECT_EQ(SharedThumbnailUri(QStringLiteral("/home/me/Été 1;2 (x)&y.jpg")),
        QByteArray("file:///home/me/%C3%89t%C3%A9%201%3B2%20(x)&y.jpg"));
    // The entry's name is the MD5 of the URI, as every reader of the cache computes it.
    EXPECT_EQ(
        QFileInfo(SharedThumbnailPath(QStringLiteral("/home/jens/photos/me.png"), 128)).fileName(),
        QStringLiteral("c6ee772d9e49320e97ec29a7eb5b1697.png"));
}

TEST_F(SharedThumbnailTest, DecodedPicturesAreEnteredWithTheirKeysAndOwnerOnlyMode)
{
    const QString path = Picture("green.jpg", Qt::green);
    const ThumbnailCell cell = Cell(path);
    ASSERT_TRUE(cell.success);
    EXPECT_EQ(cell.width, 400);
    const QString entryPath = SharedThumbnailPath(path, 128);
    const QImage entry(entryPath, "PNG");
    ASSERT_FALSE(entry.isNull());
    EXPECT_EQ(entry.size(), QSize(128, 96));
    EXPECT_EQ(entry.text(QStringLiteral("Thumb::URI")).toLatin1(), SharedThumbnailUri(path));
    // Compared as integer seconds, because the key holds a decimal number.
    EXPECT_EQ(entry.text(QStringLiteral("Thumb::MTime")).toLongLong(), MTime(path));
    EXPECT_EQ(entry.text(QStringLiteral("Thumb::Image::Width")), QStringLiteral("400"));
    struct stat facts
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(entryPath).constData(), &facts), 0);
    // Masked with 0777 so that only the permission bits are compared and the file-type bits are
    // left out.
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(SharedThumbnailFolder(128)).entryList(QDir::Files).size(), 1);
    // A small picture needs no entry.
    QImage small(60, 40, QImage::Format_RGB32);
    small.fill(Qt::red);
    small.save(folder.file(QStringLiteral("small.png")));
    // The small picture still gets a cell; only the cache entry is skipped.
    EXPECT_TRUE(Cell(folder.file(QStringLiteral("small.png"))).success);
    EXPECT_FALSE(QFile::exists(SharedThumbnailPath(folder.file(QStringLiteral("small.png")), 128)));
}

// The desktop's own reader (GIO, and so the file manager) must accept what we enter, whatever
// the length of the file's URI.
TEST_F(SharedThumbnailTest, GioTakesTheEntriesWeWriteAsValid)
{
    // A long folder name and a long file name with spaces and accents make the URI long and
    // escaped, which the entry's name and its URI key must both handle.
    const QString sub
        = folder.file(QStringLiteral("a folder with a rather long name, as photo libraries have"));
    ASSERT_TRUE(QDir().mkpath(sub));
    for (const QString &name : {QStringLiteral("g.jpg"),
             QStringLiteral(
                 "a picture named at length, with spaces and accents \u00e9\u00e8.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = sub + QLatin1Char('/') + name;
        ASSERT_TRUE(image.save(path));
        ASSERT_TRUE(Cell(path).success);
        ASSERT_TRUE(QFileInfo(SharedThumbnailPath(path, 128)).isFile());
        QProcess gio;
        // This needs the gio tool on the PATH. The file is given as a fully encoded file URI, the
        // form that GIO hashes to find the entry, and the run is allowed 20 s.
        gio.start(QStringLiteral("gio"),
            {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("thumbnail::*"),
                QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
        ASSERT_TRUE(gio.waitForFinished(20000));
        const QString out = QString::fromUtf8(gio.readAllStandardOutput());
        EXPECT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("thumbnail::is-valid: TRUE"))) << out.toStdString();
        EXPECT_TRUE(out.contains(SharedThumbnailPath(path, 128))) << out.toStdString();
    }
}

TEST_F(SharedThumbnailTest, AFreshEntryIsUsedAStaleOrDamagedOneIgnored)
{
    const QString path = Picture("green.png", Qt::green);
    const QByteArray uri = SharedThumbnailUri(path);
    const QRgb magenta = QColor(Qt::magenta).rgb();
    const QRgb green = QColor(Qt::green).rgb();
    // Each case writes the cache entry in some state and then gives the expected centre colour of
    // the cell: magenta means the entry was used, and green means the picture itself was decoded.
    struct Case
    {
        const char *what;
        std::function<void()> make;
        QRgb centre;
    } cases[] = {
        {"fresh, made by another program",
            [&] { WriteEntry(path, Qt::magenta, QString::fromLatin1(uri), MTime(path)); }, magenta},
        {"stale: the file changed since",
            [&] { WriteEntry(path, Qt::magenta, QString::fromLatin1(uri), MTime(path) - 60); },
            green},
        {"another file's entry",
            [&] {
                WriteEntry(path, Qt::magenta, QStringLiteral("file:///elsewhere.png"), MTime(path));
            },
            green},
        {"damaged",
            [&] {
                QFile entry(SharedThumbnailPath(path, 128));
                ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
                entry.write(QByteArray("\x89PNG\r\n\x1a\n and then nothing a reader can use"));
            },
            green},
    };
    // The cases run in order on one path, and each one overwrites the entry left by the one before
    // it (opening with WriteOnly truncates the file). The width and height must be the picture's
    // own 400 × 300 even when the cell comes from the 128 × 96 entry.
    for (const Case &c : cases) {
        c.make();
        const ThumbnailCell cell = Cell(path);
        ASSERT_TRUE(cell.success) << c.what;
        EXPECT_EQ(Centre(cell), c.centre) << c.what;
        EXPECT_EQ(cell.width, 400) << c.what;
        EXPECT_EQ(cell.height, 300) << c.what;
    }
    // The entry ignored last was replaced by ours, which the next listing uses.
    const QImage entry(SharedThumbnailPath(path, 128), "PNG");
    ASSERT_FALSE(entry.isNull());
    EXPECT_EQ(entry.text(QStringLiteral("Thumb::URI")).toLatin1(), uri);
    // (64, 48) is the centre of a 128 × 96 entry.
    EXPECT_EQ(entry.pixel(64, 48) | 0xFF000000, green);
}
