// A folder of what phones and cameras write, in the running program: listed by the media table
// whatever the case of the names, thumbnailed from the files' own small pictures, shown upright;
// a raw file developed when shown at actual size and saved only under a new name.
#include "framefixture.h"

#include "app/tovimeradoc.h"
#include "base/resource.h"
#include "imaging/camerafixture.h"
#include "imaging/photofixture.h"
#include "panes/browser/fileview.h"
#include "panes/controls/colorstatusbar.h"
#include "panes/mainwnd/pathview.h"
#include "panes/viewer/player.h"
#include "support/screen.h"

#include <QAction>
#include <QFile>
#include <QTest>
#include <QTransform>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Colours of the raw file's embedded preview, distinct from kBlocks, so the shown pixels tell
// whether the preview or the developed raw data is on screen.
const std::array<QRgb, 4> kPreviewBlocks
    = {qRgb(250, 0, 250), qRgb(0, 250, 250), qRgb(250, 250, 0), qRgb(20, 20, 20)};

// Fills the four quadrants with blocks[0] to blocks[3], indexed by (lower half) * 2 + (right
// half). In a 90 by 60 image, pixel (50, 10) has x >= 45 and y < 30, giving index 1, the top-right
// block.
QImage Blocks(int width, int height, const std::array<QRgb, 4> &blocks)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, blocks[std::size_t((y >= height / 2) * 2 + (x >= width / 2))]);
    return image;
}

// Three blocks of a picture stand where the upright picture has them: the first left of the
// second and above the third.
void ExpectUpright(const QImage &shown, QRgb topLeft, QRgb topRight, QRgb bottomLeft)
{
    // A tolerance of 40 allows for compression and scaling; a colour that is not found comes back
    // with a negative x.
    const QPointF a = ColourCentre(shown, topLeft, 40), b = ColourCentre(shown, topRight, 40),
                  c = ColourCentre(shown, bottomLeft, 40);
    ASSERT_GE(a.x(), 0) << "no top-left block shown";
    ASSERT_GE(b.x(), 0) << "no top-right block shown";
    ASSERT_GE(c.x(), 0) << "no bottom-left block shown";
    // The second block lies more than 3 pixels to the right and the third more than 3 below, with
    // matching rows and columns within 3, so a quarter turn or a mirror image fails.
    EXPECT_LT(a.x() + 3, b.x());
    EXPECT_LT(a.y() + 3, c.y());
    EXPECT_NEAR(a.y(), b.y(), 3);
    EXPECT_NEAR(a.x(), c.x(), 3);
}

class CameraFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A photograph with a long extension and a name in mixed case.
        ASSERT_TRUE(
            Blocks(90, 60, kBlocks).save(folder.file(QStringLiteral("holiday.Jpeg")), "JPEG", 95));
        // Same blocks as the JPEG at four times the size, so the whole-picture size can be told
        // apart from the thumbnail's.
        HeifEnc(folder, QStringLiteral("PHONE.HEIC"), Blocks(360, 240, kBlocks), 120);
        // The camera held sideways: its preview shows other colours than the raw data.
        DngFixture dng;
        // Both the raw data and the preview are stored turned a quarter to the left; the
        // orientation tag is what lets them be shown upright, which ExpectUpright then checks.
        dng.rawPicture = Blocks(160, 120, kBlocks).transformed(QTransform().rotate(-90));
        dng.preview = Blocks(160, 120, kPreviewBlocks).transformed(QTransform().rotate(-90));
        dng.orientation = 6;
        raw = WriteDng(folder, QStringLiteral("IMG_0001.Dng"), dng);
        // The raw file's bytes are kept to prove later that saving never rewrites it.
        rawBytes = ReadAll(raw);
        // A one-second 64 by 48 test clip; the tool must exit with 0.
        ASSERT_EQ(RunTool(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                          QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc=size=64x48:rate=10"), QStringLiteral("-t"),
                          QStringLiteral("1"), QStringLiteral("-pix_fmt"),
                          QStringLiteral("yuv420p"), folder.file(QStringLiteral("CLIP.Mp4"))}),
            0);
        // Files that must not appear in the list.
        folder.write(QStringLiteral("notes.txt"), "not media");
        folder.write(QStringLiteral("drawing.pcx"), "not listed either");

        started = std::make_unique<StartedApp>(folder.path());
        ASSERT_TRUE(started->started());
        // Drops the dialogs recorded during start-up, so request counts in the tests start from
        // zero.
        started->dialogs.clear();
        app().m_pSettings->player.autoResize = 1;
        frame().resize(1000, 700);
        ProcessEvents();
    }

    CMainFrame &frame() { return started->frame(); }
    CTovimeraApp &app() { return started->app(); }
    CFileView &list() { return *app().m_pFileView; }
    CPlayer &player() { return *app().m_pPlayer; }
    int IndexOf(const QString &name) { return list().FindItemByName(name); }
    QString StatusMessage() { return frame().m_wndStatusBar->GetPaneText(0); }

    void Trigger(int id)
    {
        // Refreshes the actions' enabled state first; otherwise isEnabled could still report a
        // state from before the last change.
        frame().UpdateCommandUI();
        QAction *action = frame().Action(id);
        // An ASSERT inside a helper returns only from the helper; the calling test carries on.
        ASSERT_TRUE(action && action->isEnabled()) << id;
        action->trigger();
        ProcessEvents();
    }

    // Opens an entry as the user does: a click on its name.
    void Click(const QString &name)
    {
        const int index = IndexOf(name);
        ASSERT_GE(index, 0) << name.toStdString();
        // Scrolls the entry into view so that the click lands on its label.
        list().EnsureVisible(index);
        ProcessEvents();
        QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::NoModifier,
            list().GetItemRect(index, LVIR_LABEL).center());
        ProcessEvents();
        // Opening an entry makes its name the document name.
        ASSERT_EQ(app().m_strDocName, name);
    }

    QImage Cell(const QString &name)
    {
        const int index = IndexOf(name);
        EXPECT_GE(index, 0) << name.toStdString();
        list().EnsureVisible(index);
        // Pending paints are flushed before the pixels are read.
        PaintPending();
        return ShownPixels(*list().viewport(), list().GetItemRect(index, LVIR_ICON));
    }

    TempFolder folder;
    QString raw;
    QByteArray rawBytes;
    std::unique_ptr<StartedApp> started;
};

} // namespace

TEST_F(CameraFolder, EveryKindIsListedAndThumbnailedFromItsOwnSmallPicture)
{
    frame().OnCommand(ID_VIEW_THUMBNAILS);
    // Waits for the thumbnail timer to end, for at most 30 seconds.
    ASSERT_TRUE(WaitUntil([&] { return app().m_pFileViewTimer == nullptr; }, 30000));
    QStringList names;
    for (int i = 0; i < list().GetItemCount(); ++i) {
        const FileItem *item = list().GetFileItem(i);
        // Folders, and any index without an item, are skipped.
        if (item && !item->isDir)
            names << item->name;
    }
    // The sort is case-sensitive, so capitals come first and holiday.Jpeg is last.
    names.sort();
    EXPECT_EQ(names,
        (QStringList {QStringLiteral("CLIP.Mp4"), QStringLiteral("IMG_0001.Dng"),
            QStringLiteral("PHONE.HEIC"), QStringLiteral("holiday.Jpeg")}));
    EXPECT_EQ(list().GetFileItem(IndexOf(QStringLiteral("CLIP.Mp4")))->kind, MediaKindVideo);
    for (const char *name : {"IMG_0001.Dng", "PHONE.HEIC", "holiday.Jpeg"})
        EXPECT_EQ(list().GetFileItem(IndexOf(QString::fromLatin1(name)))->kind, MediaKindImage)
            << name;

    // Each picture's cell, upright; the raw file's from the camera's preview.
    {
        SCOPED_TRACE("jpeg");
        ExpectUpright(Cell(QStringLiteral("holiday.Jpeg")), kBlocks[0], kBlocks[1], kBlocks[2]);
    }
    {
        SCOPED_TRACE("heic");
        ExpectUpright(Cell(QStringLiteral("PHONE.HEIC")), kBlocks[0], kBlocks[1], kBlocks[2]);
    }
    {
        SCOPED_TRACE("dng");
        // The raw file's cell shows the preview colours, not the raw data's.
        ExpectUpright(Cell(QStringLiteral("IMG_0001.Dng")), kPreviewBlocks[0], kPreviewBlocks[1],
            kPreviewBlocks[2]);
    }
    // The sizes the tool-tip gives are the whole pictures'.
    const FileItem *heic = list().GetFileItem(IndexOf(QStringLiteral("PHONE.HEIC")));
    EXPECT_EQ(QSize(heic->width, heic->height), QSize(360, 240));
    const FileItem *dng = list().GetFileItem(IndexOf(QStringLiteral("IMG_0001.Dng")));
    // The raw data is stored as 120 by 160; the size given is the upright 160 by 120.
    EXPECT_EQ(QSize(dng->width, dng->height), QSize(160, 120));
}

TEST_F(CameraFolder, PicturesOpenUprightAndARawIsDevelopedAtActualSize)
{
    frame().OnCommand(ID_VIEW_DETAIL);
    ProcessEvents();
    Click(QStringLiteral("holiday.Jpeg"));
    PaintPending();
    ExpectUpright(ShownPixels(player()), kBlocks[0], kBlocks[1], kBlocks[2]);

    Click(QStringLiteral("PHONE.HEIC"));
    PaintPending();
    ExpectUpright(ShownPixels(player()), kBlocks[0], kBlocks[1], kBlocks[2]);
    // The player holds the full 360 by 240 picture, not a reduced one.
    EXPECT_EQ(QSize(player().ImageWidth(), player().ImageHeight()), QSize(360, 240));

    // The raw file shows its preview first, upright.
    Click(QStringLiteral("IMG_0001.Dng"));
    PaintPending();
    EXPECT_TRUE(player().ShowsPreview());
    ExpectUpright(ShownPixels(player()), kPreviewBlocks[0], kPreviewBlocks[1], kPreviewBlocks[2]);
    // Actual size shows the developed raw data, upright, as dcraw_emu develops it.
    Trigger(ID_VIEW_FIT);
    PaintPending();
    EXPECT_FALSE(player().ShowsPreview());
    const QImage developed = DcrawEmu(raw);
    ASSERT_EQ(developed.size(), QSize(160, 120));
    // Pixel for pixel the same as the reference development, once both are in RGB32.
    EXPECT_EQ(player().ShownImage().convertToFormat(QImage::Format_RGB32), developed);
    const QImage shown = ShownPixels(player());
    EXPECT_EQ(ColourCentre(shown, kPreviewBlocks[0], 40), QPointF(-1, -1)) << "the preview is still shown";
    // Centres of the developed 160 by 120 picture's quadrants: (40, 30) top-left, (120, 30)
    // top-right and (40, 90) bottom-left.
    ExpectUpright(
        shown, developed.pixel(40, 30), developed.pixel(120, 30), developed.pixel(40, 90));
}

TEST_F(CameraFolder, AnEditedRawIsSavedUnderANewNameAndTheRawIsKept)
{
    frame().OnCommand(ID_VIEW_DETAIL);
    ProcessEvents();
    Click(QStringLiteral("IMG_0001.Dng"));
    ASSERT_TRUE(player().ShowsPreview());
    // An edit works on the developed picture.
    Trigger(ID_IMAGE_ROTATECW);
    // The rotation drops the preview and works on the developed 160 by 120 picture, which turns
    // into 120 by 160.
    EXPECT_FALSE(player().ShowsPreview());
    EXPECT_EQ(player().ShownImage().size(), QSize(120, 160));

    // Save Image offers Save As; cancelled, nothing is written and the edit stays.
    Trigger(ID_FILE_SAVEIMAGE);
    ASSERT_EQ(started->dialogs.fileRequests().size(), 1u);
    EXPECT_EQ(started->dialogs.fileRequests()[0].caption, QStringLiteral("Save image as"));
    EXPECT_TRUE(player().IsModified());
    EXPECT_EQ(ReadAll(raw), rawBytes);

    const QString copy = folder.file(QStringLiteral("IMG_0001.jpg"));
    // Queued before the trigger, so the next file dialog returns this path.
    started->dialogs.answerFile(copy);
    Trigger(ID_FILE_SAVEIMAGE);
    ASSERT_EQ(started->dialogs.fileRequests().size(), 2u);
    EXPECT_EQ(ReadAll(raw), rawBytes);
    ASSERT_TRUE(QFile::exists(copy));
    // After the save the copy becomes the open document and the raw file stays untouched.
    EXPECT_EQ(app().m_strDocName, QStringLiteral("IMG_0001.jpg"));
    EXPECT_FALSE(player().IsModified());
    EXPECT_EQ(QImage(copy).size(), QSize(120, 160));
    // The copy keeps the camera make tag written into the fixture's raw file.
    EXPECT_EQ(ExifText(copy, "Exif.Image.Make"), "Tovicam");
}

TEST_F(CameraFolder, ADamagedPictureSaysSo)
{
    // Whole when listed, cut short afterwards (a card pulled during the copy): a picture the
    // thumbnail run already failed is of kind other, which a click does not open at all.
    const QByteArray heic = ReadAll(folder.file(QStringLiteral("PHONE.HEIC")));
    // Written whole first, so the listing and thumbnail runs classify both files as images.
    folder.write(QStringLiteral("cut.heic"), heic);
    folder.write(QStringLiteral("cut.nef"), rawBytes);
    app().m_pPathView->Navigate();
    // Both the listing and the thumbnail run must end before the files are cut.
    ASSERT_TRUE(WaitUntil(
        [&] { return !list().ListingRunActive() && app().m_pFileViewTimer == nullptr; }, 30000));
    for (const char *name : {"cut.heic", "cut.nef"}) {
        const int index = IndexOf(QString::fromLatin1(name));
        ASSERT_GE(index, 0) << name;
        ASSERT_EQ(list().GetFileItem(index)->kind, MediaKindImage) << name;
    }
    // Cut to 300 and 100 bytes only after the listing, so they keep their image kind.
    folder.write(QStringLiteral("cut.heic"), heic.left(300));
    folder.write(QStringLiteral("cut.nef"), rawBytes.left(100));
    frame().OnCommand(ID_VIEW_DETAIL);
    ProcessEvents();
    for (const auto &[name, message] :
        {std::pair {"cut.heic", "Bad HEIF file"}, std::pair {"cut.nef", "Bad raw file"}}) {
        SCOPED_TRACE(name);
        Click(QString::fromLatin1(name));
        // Nothing is shown; the error goes to the status bar's first pane and no message box is
        // raised.
        EXPECT_TRUE(player().ShownImage().isNull());
        EXPECT_EQ(StatusMessage(), QString::fromLatin1(message));
        EXPECT_TRUE(started->dialogs.messages().empty());
    }
}

TEST_F(CameraFolder, TheOpenDialogOffersAllMediaFirst)
{
    // The answer is queued before the dialog opens, so the chosen file opens straight away.
    started->dialogs.answerFile(folder.file(QStringLiteral("PHONE.HEIC")));
    Trigger(ID_FILE_OPENMEDIA);
    ASSERT_EQ(started->dialogs.fileRequests().size(), 1u);
    const FileDialogRequest &request = started->dialogs.fileRequests()[0];
    ASSERT_FALSE(request.filters.isEmpty());
    // The combined media filter comes first and lists the camera, phone and video extensions.
    EXPECT_TRUE(request.filters.first().startsWith(QStringLiteral("All media (*.jpg *.jpeg ")));
    for (const char *pattern : {"*.heic", "*.dng", "*.cr3", "*.mp4", "*.mts", "*.mkv"})
        EXPECT_TRUE(request.filters.first().contains(QLatin1String(pattern))) << pattern;
    EXPECT_EQ(request.filterIndex, 1);
    EXPECT_EQ(app().m_strDocName, QStringLiteral("PHONE.HEIC"));
    PaintPending();
    ExpectUpright(ShownPixels(player()), kBlocks[0], kBlocks[1], kBlocks[2]);
}
