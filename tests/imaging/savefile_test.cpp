// Saving never destroys the file it replaces: every failure leaves the earlier file byte for
// byte as it was, with the message of the cause, and a good save leaves one complete file with
// the mode the user expects.

#include "imaging/imagefile.h"

#include "imaging/codecs/owncodec_support.h"
#include "imaging/filereplace.h"
#include "platform/dialogs.h"
#include "support/test_support.h"

#include "support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Files of a folder, hidden ones included: what a save left behind.
QStringList Entries(const QString &folder)
{
    // QDir::Hidden is included so a dot-named file left by a save shows up too. NoDotAndDotDot
    // drops . and .., so a clean folder lists exactly the files the test made.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

mode_t ModeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Only the permission bits are kept, setuid, setgid and sticky among them; the file type bits
    // above 07777 are dropped so a mode compares directly with an octal like 0640.
    return info.st_mode & 07777;
}

// Sets the process umask for the life of the object and restores the earlier mask on destruction,
// so the mask one test needs does not leak into later tests. umask returns the mask it replaces,
// which is what m_old stores.
class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask)
        : m_old(::umask(mask))
    { }
    ~UmaskScope() { ::umask(m_old); }

private:
    mode_t m_old;
};

} // namespace

// For each format a small file is saved first, then a 300×200 picture is saved over it under a
// file size cap. The save must fail with one message, leave the earlier bytes as they were, and
// leave no other file in the folder.
TEST(SafeSave, FailedSaveLeavesTheEarlierFileAndNamesTheCause)
{
    const RgbImage big = TestCard(300, 200);
    for (const char *extension : {".bmp", ".png", ".jpg", ".tif", ".gif", ".ppm"}) {
        SCOPED_TRACE(extension);
        ScriptedDialogs dialogs;
        TempFolder folder;
        const QString ext = QString::fromLatin1(extension);
        const QString path = folder.file(QStringLiteral("photo") + ext);
        SaveImageFile(path, ext, TestCard(4, 3));
        ASSERT_TRUE(dialogs.messages().empty());
        const QByteArray before = ReadAll(path);
        ASSERT_FALSE(before.isEmpty());
        {
            // A full disk: the new file cannot grow past a few hundred bytes.
            FileSizeLimit full(std::max<rlim_t>(before.size(), 256));
            EXPECT_FALSE(SaveImageFile(path, ext, big));
        }
        // PPM reports a message of its own codec rather than the general write error that the
        // other formats share.
        const QString expected = ext == QLatin1String(".ppm")
            ? QStringLiteral("PPM file cannot be saved")
            : QStringLiteral("Error on file write");
        EXPECT_EQ(dialogs.messageTexts(), QStringList {expected});
        EXPECT_EQ(ReadAll(path), before);
        EXPECT_EQ(Entries(folder.path()), QStringList {QStringLiteral("photo") + ext});
    }
}

// Each path is a place where no regular file can be created. Every save must fail with exactly the
// listed message, and nothing already at or around those places may change.
TEST(SafeSave, PlacesThatTakeNoFile)
{
    ScriptedDialogs dialogs;
    TempFolder folder;
    const RgbImage card = TestCard(5, 4);
    // A folder where the file should go keeps its contents.
    const QString folderInPlace = folder.file(QStringLiteral("taken.jpg"));
    const QString inside = folder.write(QStringLiteral("taken.jpg/keep.txt"), "kept");
    // A path under a regular file.
    const QString regular = folder.write(QStringLiteral("plain.png"), "not a folder");
    const struct
    {
        QString path;
        const char *extension;
        const char *message;
    } cases[] = {
        {folderInPlace, ".jpg", "Error on file open"},
        {regular + QStringLiteral("/x.png"), ".png", "Error on file open"},
        {regular + QStringLiteral("/x.pgm"), ".pgm", "PGM file cannot be saved"},
        // procfs takes no new files, not even from root.
        {QStringLiteral("/proc/self/tovimera.bmp"), ".bmp", "Error on file open"},
        // A device is never replaced by a regular file.
        {QStringLiteral("/dev/full"), ".bmp", "Error on file open"},
    };
    for (const auto &c : cases) {
        // Messages pile up in dialogs, so the list is emptied before each case to compare only
        // that case's message.
        dialogs.clear();
        EXPECT_FALSE(SaveImageFile(c.path, QString::fromLatin1(c.extension), card));
        EXPECT_EQ(dialogs.messageTexts(), QStringList {QString::fromLatin1(c.message)})
            << c.path.toStdString();
    }
    // The folder standing at taken.jpg kept its file and plain.png kept its bytes, so neither
    // failed save replaced what was there.
    EXPECT_EQ(ReadAll(inside), QByteArray("kept"));
    EXPECT_EQ(ReadAll(regular), QByteArray("not a folder"));
    EXPECT_EQ(Entries(folder.path()),
        (QStringList {QStringLiteral("plain.png"), QStringLiteral("taken.jpg")}));
    // /dev/full must still exist and still not be a regular file, so the save did not put a file
    // in the device's place.
    QFileInfo device(QStringLiteral("/dev/full"));
    EXPECT_FALSE(device.isFile());
    EXPECT_TRUE(device.exists());
}

// With umask 027 a new file gets 0666 & ~027 = 0640, the mode an ordinary create gives. A file
// being replaced keeps the 0604 set on it instead of taking that mode.
TEST(SafeSave, NewFileGetsTheUsualModeAndAReplacedFileKeepsItsOwn)
{
    ScriptedDialogs dialogs;
    TempFolder folder;
    const RgbImage card = TestCard(6, 6);
    UmaskScope mask(027);
    const QString fresh = folder.file(QStringLiteral("fresh.bmp"));
    EXPECT_TRUE(SaveImageFile(fresh, QStringLiteral(".bmp"), card));
    EXPECT_EQ(ModeOf(fresh), mode_t(0640));

    const QString kept = folder.file(QStringLiteral("kept.png"));
    SaveImageFile(kept, QStringLiteral(".png"), TestCard(2, 2));
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0604), 0);
    SaveImageFile(kept, QStringLiteral(".png"), card);
    EXPECT_EQ(ModeOf(kept), mode_t(0604));
    EXPECT_TRUE(dialogs.messages().empty());
    int w = 0, h = 0;
    // Reading the file back shows the second picture really arrived, not just that the mode
    // survived.
    EXPECT_EQ(FromBitmap(LoadImageFile(kept, QStringLiteral(".png"), &w, &h)), card);
}

// Saving through a symbolic link writes the new picture into the link's target, and the link stays
// a link instead of becoming a regular file.
TEST(SafeSave, LinkStaysAndItsFileIsReplaced)
{
    ScriptedDialogs dialogs;
    TempFolder folder;
    const QString real = folder.file(QStringLiteral("real.bmp"));
    SaveImageFile(real, QStringLiteral(".bmp"), TestCard(2, 2));
    const QString link = folder.file(QStringLiteral("link.bmp"));
    ASSERT_TRUE(QFile::link(real, link));
    const RgbImage card = TestCard(7, 5);
    SaveImageFile(link, QStringLiteral(".bmp"), card);
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    int w = 0, h = 0;
    EXPECT_EQ(FromBitmap(LoadImageFile(real, QStringLiteral(".bmp"), &w, &h)), card);
}

// The callback passed to SaveImageFile gets the path of the written file before it replaces the
// old one, and returning false fails the save.
TEST(SafeSave, StepAfterTheWriteSeesTheCompleteFileBeforeItReplacesTheOld)
{
    ScriptedDialogs dialogs;
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("p.png"));
    SaveImageFile(path, QStringLiteral(".png"), TestCard(3, 3));
    const QByteArray before = ReadAll(path);
    const RgbImage card = TestCard(9, 8);

    QString seen;
    SaveImageFile(path, QStringLiteral(".png"), card, [&](const QString &written) {
        seen = written;
        int w = 0, h = 0;
        // The new picture is complete, and the old file is still in place.
        return FromBitmap(LoadImageFile(written, QStringLiteral(".png"), &w, &h)) == card
            && ReadAll(path) == before;
    });
    EXPECT_TRUE(dialogs.messages().empty());
    // The new file is written to another name in the same folder as the target, so the final
    // replace stays inside one folder.
    EXPECT_NE(seen, path);
    EXPECT_EQ(QFileInfo(seen).absolutePath(), QFileInfo(path).absolutePath());
    int w = 0, h = 0;
    EXPECT_EQ(FromBitmap(LoadImageFile(path, QStringLiteral(".png"), &w, &h)), card);

    // A failing step fails the save with its own code and keeps the earlier file.
    const QByteArray now = ReadAll(path);
    // The step sets its own error code before returning false; the message shown is the text for
    // that code, and the written file is gone from the folder afterwards.
    SaveImageFile(path, QStringLiteral(".png"), TestCard(4, 4), [](const QString &) {
        ImgSetLastError(IMG_ERR_INTERNAL);
        return false;
    });
    EXPECT_EQ(dialogs.messageTexts(), QStringList {QStringLiteral("Internal ImgDLL error")});
    EXPECT_EQ(ReadAll(path), now);
    EXPECT_EQ(Entries(folder.path()), QStringList {QStringLiteral("p.png")});
}

TEST(SafeSave, VeryLongNameStillGetsItsNewFileBeside)
{
    ScriptedDialogs dialogs;
    TempFolder folder;
    // A 240-character name leaves little room under the usual 255-byte name limit, so any name
    // built beside it must still fit for this save to succeed.
    const QString path = folder.file(QString(240, QLatin1Char('n')) + QStringLiteral(".bmp"));
    SaveImageFile(path, QStringLiteral(".bmp"), TestCard(3, 2));
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_TRUE(QFileInfo(path).isFile());
}

// When the folder takes no new files, a file the user may write is written in place, keeping its
// inode and its 0666 mode. A read-only file fails with the open message and keeps its bytes.
TEST(SafeSave, AFileTheUserMayWriteInAFolderTheUserMayNotIsWrittenInPlace)
{
    ScriptedDialogs dialogs;
    TempFolder folder;
    const QString writable = folder.file(QStringLiteral("shared.png"));
    const QString locked = folder.file(QStringLiteral("locked.png"));
    ASSERT_TRUE(SaveImageFile(writable, QStringLiteral(".png"), TestCard(2, 2)));
    ASSERT_TRUE(SaveImageFile(locked, QStringLiteral(".png"), TestCard(2, 2)));
    ASSERT_EQ(::chmod(QFile::encodeName(writable).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0444), 0);
    const QByteArray lockedBefore = ReadAll(locked);
    // The inode before the save is compared with the one after, proving the same file was
    // rewritten instead of a new file put in its place.
    struct stat before
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(writable).constData(), &before), 0);
    // The folder takes no new file from this user; only root could write the locked one.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0555), 0);
    const RgbImage card = TestCard(9, 7);
    {
        UnprivilegedScope asUser(folder.path());
        EXPECT_TRUE(SaveImageFile(writable, QStringLiteral(".png"), card));
        EXPECT_TRUE(dialogs.messages().empty()) << dialogs.messageTexts().join(' ').toStdString();
        EXPECT_FALSE(SaveImageFile(locked, QStringLiteral(".png"), card));
        EXPECT_EQ(dialogs.messageTexts(), QStringList {QStringLiteral("Error on file open")});
    }
    ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
    // With the folder writable again, the read-back shows the new picture is inside the shared
    // file.
    int w = 0, h = 0;
    EXPECT_EQ(FromBitmap(LoadImageFile(writable, QStringLiteral(".png"), &w, &h)), card);
    // Written in place: the same file, its mode kept.
    struct stat after
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(writable).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ModeOf(writable), mode_t(0666));
    EXPECT_EQ(ReadAll(locked), lockedBefore);
    EXPECT_EQ(Entries(folder.path()),
        (QStringList {QStringLiteral("locked.png"), QStringLiteral("shared.png")}));
}
