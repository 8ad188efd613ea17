// The web's formats and colour management in the real viewer: the pixels its pane shows, the
// file Save Image As writes.

#include "app/tovimeradoc.h"
#include "base/resource.h"
#include "panes/browser/fileview.h"
#include "imaging/codecs/colour.h"
#include "panes/viewer/viewerfixture.h"
#include "support/screen.h"
#include "webfixtures.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Four blocks of strong colours, each a quarter of the picture.
QImage Blocks(int width, int height)
{
    // Each pixel takes one of the four colours by its quarter: (y >= height / 2) * 2 + (x >= width
    // / 2) gives 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right. For example, (25, 20) in
    // a 40 × 30 picture gives 1 * 2 + 1 = 3, the yellow block.
    QImage image(width, height, QImage::Format_RGB32);
    const QRgb colours[4] = {qRgb(240, 20, 20), qRgb(20, 220, 40), qRgb(30, 40, 230),
        qRgb(250, 200, 20)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colours[(y >= height / 2) * 2 + (x >= width / 2)]);
    }
    return image;
}

// The centres of the four blocks in the 400 × 300 pane, where the picture is fitted.
const QPoint kCentres[4] = {{100, 75}, {300, 75}, {100, 225}, {300, 225}};

// Reads one pixel of a packed RGB buffer: three bytes per pixel, rows of width * 3 bytes with no
// padding. For example, (10, 7) in a 40-wide picture starts at byte (7 * 40 + 10) * 3 = 870.
QRgb Rgb(const RgbImage &rgb, int x, int y)
{
    const std::uint8_t *p = rgb.data() + (std::size_t(y) * rgb.width + x) * 3;
    return qRgb(p[0], p[1], p[2]);
}

// The block colours a picture of Blocks(40, 30) holds.
std::array<QRgb, 4> BlockColours(const RgbImage &rgb)
{
    // These points are the centres of the four 20 × 15 quarters of a 40 × 30 picture, in the same
    // order as kCentres, so index i here matches index i there.
    return {Rgb(rgb, 10, 7), Rgb(rgb, 30, 7), Rgb(rgb, 10, 22), Rgb(rgb, 30, 22)};
}

// Samples the grabbed pane at each kCentres point and checks it against the block colour of the
// same index, allowing the given difference per component; failures name the block index and both
// colours in hex.
void ExpectShown(const QImage &shown, const std::array<QRgb, 4> &colours, int tolerance)
{
    for (int i = 0; i < 4; ++i) {
        const QRgb got = shown.pixel(kCentres[i]);
        EXPECT_TRUE(Near(got, colours[i], tolerance))
            << i << ": shown " << std::hex << got << ", expected " << colours[i];
    }
}

class WebPictures : public ::testing::Test
{
protected:
    // The display profile is set to an empty value before each test, so every test starts from the
    // same display setting.
    void SetUp() override
    {
        ImgSetDisplayProfile({});
        ASSERT_TRUE(viewer.started.started());
        // Thumbnails go to a per-test temporary folder rather than a shared cache.
        viewer.started.app().m_pSettings->thumbnail.pathName = cache.path();
    }
    ViewerFixture viewer;
    TempFolder folder;
    TempFolder cache;
};

} // namespace

TEST_F(WebPictures, EachNewFormatIsShownInThePane)
{
    // The WebP and JXL files are encoded from this PNG by the libraries' own tools, so the
    // viewer's decoders are checked against independent encoders.
    const QString png = SavePng(folder, "blocks.png", Blocks(40, 30));
    const QString webp = folder.file("blocks.webp");
    const QString jxl = folder.file("blocks.JXL");
    ASSERT_TRUE(RunTool("cwebp", {"-quiet", "-lossless", png, "-o", webp}));
    // cjxl with distance 0 is lossless, like cwebp's -lossless, so both files hold exactly the
    // block colours.
    ASSERT_TRUE(RunTool("cjxl", {png, jxl, "-d", "0", "--quiet"}));
    // The SVG draws the same four 20 × 15 blocks in the same colours as Blocks(40, 30), so one set
    // of expected colours serves all three files.
    const QString svg = folder.write("blocks.svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
        "<rect width=\"20\" height=\"15\" fill=\"#f01414\"/>"
        "<rect x=\"20\" width=\"20\" height=\"15\" fill=\"#14dc28\"/>"
        "<rect y=\"15\" width=\"20\" height=\"15\" fill=\"#1e28e6\"/>"
        "<rect x=\"20\" y=\"15\" width=\"20\" height=\"15\" fill=\"#fac814\"/></svg>");
    int w = 0, h = 0;
    // The expected colours come from the same conversion the viewer's own code uses, rather than
    // from the QImage directly.
    const std::array<QRgb, 4> expected = BlockColours(ImgBitmapToRgb(Blocks(40, 30), &w, &h));
    for (const QString &path : {webp, jxl, svg}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(viewer.open(path));
        ASSERT_TRUE(viewer.player().IsImage());
        EXPECT_EQ(viewer.player().ImageWidth(), 40);
        EXPECT_EQ(viewer.player().ImageHeight(), 30);
        // Tolerance 0: every format must show exactly the block colours.
        ExpectShown(viewer.grab(), expected, 0);
    }
}

namespace {

// Pixels of a row of the pane that are neither of the two colours either side of an edge.
int BlendedPixels(const QImage &shown, const QRect &display, int y, QRgb left, QRgb right)
{
    // Scans the whole shown width of the picture on row y; a pixel counts as blended when it is
    // more than 8 away from both edge colours.
    int blended = 0;
    for (int x = display.left(); x <= display.right(); ++x) {
        const QRgb pixel = shown.pixel(x, y);
        if (!Near(pixel, left, 8) && !Near(pixel, right, 8))
            ++blended;
    }
    return blended;
}

// True as soon as any pixel of the row is within 8 of the colour.
bool RowHas(const QImage &shown, const QRect &display, int y, QRgb colour)
{
    for (int x = display.left(); x <= display.right(); ++x) {
        if (Near(shown.pixel(x, y), colour, 8))
            return true;
    }
    return false;
}

} // namespace

TEST_F(WebPictures, ADrawingIsDrawnSharpAtTheSizeItIsShown)
{
    // The edge falls inside a pixel of the drawing's own size: enlarged from those pixels it
    // would be a band as wide as the factor.
    const QString svg = folder.write("edge.svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
        "<rect width=\"20.35\" height=\"30\" fill=\"#ff0000\"/>"
        "<rect x=\"20.35\" width=\"19.65\" height=\"30\" fill=\"#0000ff\"/></svg>");
    // With the red/blue edge at 20.35 in a 40-wide drawing, the edge lies 0.35 into pixel 20.
    // Enlarged from a 40-pixel raster at over nine times, that blended pixel would spread across
    // about nine screen pixels.
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    ASSERT_TRUE(viewer.open(svg));
    // Fitted, nearly ten times its own size.
    QRect display = viewer.player().DisplayRect();
    // Over 360 of the pane's 400 pixels means a scale factor above 9.
    ASSERT_GT(display.width(), 9 * 40);
    QImage shown = viewer.grab();
    const int y = display.center().y();
    EXPECT_TRUE(RowHas(shown, display, y, red) && RowHas(shown, display, y, blue));
    // At most one pixel may be a mix of red and blue; both colours must also appear, so an all-red
    // or all-blue row cannot pass.
    EXPECT_LE(BlendedPixels(shown, display, y, red, blue), 1);
    // Zoomed in further, still one pixel at most.
    viewer.trigger(ID_VIEW_ZOOMIN);
    ASSERT_TRUE(viewer.player().Geometry().IsZoomed());
    ASSERT_GE(viewer.player().Geometry().Zoom(), 10.0);
    display = viewer.player().DisplayRect();
    shown = viewer.grab();
    // The same row y is reused, so the check stays on the same screen row after zooming.
    EXPECT_TRUE(RowHas(shown, display, y, red) && RowHas(shown, display, y, blue));
    EXPECT_LE(BlendedPixels(shown, display, y, red, blue), 1);
    // Edited, the drawing is the edited pixels: turned half round, red is on the right.
    viewer.trigger(ID_IMAGE_ROTATE180);
    shown = viewer.grab();
    display = viewer.player().DisplayRect();
    // After a half turn the red part lies at the right. The sample is taken two pixels in from the
    // right edge of the shown picture.
    EXPECT_TRUE(Near(shown.pixel(display.right() - 2, y), red, 8));
}

TEST_F(WebPictures, AWideGamutPictureIsShownConvertedAndSavedAsStored)
{
    const QByteArray p3 = DisplayP3Profile();
    const QString path = SavePng(folder, "wide.png", Blocks(40, 30), p3);
    int w = 0, h = 0;
    // Reads the PNG's raw pixels as stored, without applying its Display P3 profile.
    const RgbImage stored = ImgLoadPngRgb(path, &w, &h);
    // tificc's conversion from Display P3 to sRGB serves as the reference for what the pane should
    // show.
    const RgbImage converted = TificcConvert(folder, stored, p3);
    ASSERT_FALSE(converted.isNull());
    // The same picture without a profile: shown as stored.
    const QString plain = SavePng(folder, "plain.png", Blocks(40, 30));
    ASSERT_TRUE(viewer.open(plain));
    // A file without a profile must appear with exactly its stored values.
    ExpectShown(viewer.grab(), BlockColours(stored), 0);

    ASSERT_TRUE(viewer.open(path));
    // A tolerance of 1 allows the viewer's conversion and tificc's to differ by one level per
    // component.
    ExpectShown(viewer.grab(), BlockColours(converted), 1);
    // Turned, it keeps its colours.
    viewer.trigger(ID_IMAGE_ROTATE180);
    const std::array<QRgb, 4> turned = BlockColours(converted);
    // A half turn moves each block to the opposite corner: index 0 swaps with 3 and 1 swaps with
    // 2.
    ExpectShown(viewer.grab(), {turned[3], turned[2], turned[1], turned[0]}, 1);
    // Turned back before saving, so the written pixels can be compared directly with the stored
    // ones.
    viewer.trigger(ID_IMAGE_ROTATE180);

    // Save Image As writes the file's own pixels and profile, not what the screen got.
    const QString target = folder.file("copy.png");
    viewer.dialogs().answerFile(target, 9);
    viewer.trigger(ID_FILE_SAVEIMAGEAS);
    EXPECT_TRUE(viewer.dialogs().messages().empty());
    // Exact equality with the raw stored values shows the file got the original pixels, not the
    // converted screen colours.
    EXPECT_EQ(MaxDifference(ImgLoadPngRgb(target, &w, &h), stored), 0);
    // The embedded profile must be byte-for-byte the Display P3 profile the source carried.
    EXPECT_EQ(ImgFileIccProfile(target), p3);
}

TEST_F(WebPictures, SaveAsOffersWebpLossyLosslessAndAvif)
{
    const QString source = SavePng(folder, "source.png", Pattern(64, 48, false));
    int w = 0, h = 0;
    const RgbImage pixels = ImgLoadPngRgb(source, &w, &h);
    struct Row
    {
        const char *name;
        int entry;
        bool exact;
    };
    // entry is the dialog answer given with each file name. exact marks the only row that must
    // round-trip without loss; its extension is in capitals.
    for (const Row &row : {Row {"lossy.webp", 15, false}, Row {"exact.WEBP", 16, true},
             Row {"photo.avif", 17, false}}) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(viewer.open(source));
        const QString target = folder.file(row.name);
        viewer.dialogs().answerFile(target, row.entry);
        viewer.trigger(ID_FILE_SAVEIMAGEAS);
        EXPECT_TRUE(viewer.dialogs().messages().empty())
            << viewer.dialogs().messageTexts().join(' ').toStdString();
        const QString back = folder.file(QString(row.name) + ".png");
        // The AVIF row is decoded back by heif-convert and the WebP rows by dwebp, so each file is
        // read by an independent decoder.
        if (row.entry == 17) {
            ASSERT_TRUE(RunTool("heif-convert", {target, back}));
        } else {
            ASSERT_TRUE(RunTool("dwebp", {target, "-o", back}));
        }
        // The decoded file is composited over white, the same way ReadOnWhite treats the source.
        const RgbImage decoded = ReadOnWhite(back);
        if (row.exact) {
            EXPECT_EQ(MaxDifference(decoded, pixels), 0);
        } else {
            // A lossy file must differ somewhere yet average under 12 levels per component from
            // the source.
            EXPECT_GT(MaxDifference(decoded, pixels), 0);
            EXPECT_LT(MeanDifference(decoded, pixels), 12);
        }
        // The viewer opens the WebP it wrote.
        if (row.entry != 17) {
            // Only the WebP rows check that the document name became the written file's name; the
            // AVIF row does not.
            EXPECT_EQ(viewer.started.app().m_strDocName, QFileInfo(target).fileName());
        }
    }
}

TEST_F(WebPictures, SaveImageKeepsAWebpStoredAsItWas)
{
    const QImage source = Pattern(64, 48, false);
    const QString png = SavePng(folder, "source.png", source);
    int w = 0, h = 0;
    // Mirroring in both directions is a half turn, matching the ID_IMAGE_ROTATE180 applied below.
    const RgbImage turned = ImgBitmapToRgb(source.mirrored(true, true), &w, &h);
    struct Row
    {
        const char *name;
        QStringList encode;
        bool lossless;
    };
    for (const Row &row : {Row {"exact.webp", {"-lossless"}, true},
             Row {"photo.WebP", {"-q", "80"}, false}}) {
        SCOPED_TRACE(row.name);
        const QString path = folder.file(row.name);
        // One source PNG is encoded two ways: lossless, and lossy at quality 80.
        ASSERT_TRUE(RunTool("cwebp", QStringList {"-quiet"} + row.encode + QStringList {png, "-o", path}));
        ASSERT_TRUE(viewer.open(path)) << viewer.dialogs().messageTexts().join(' ').toStdString();
        int ow = 0, oh = 0;
        // The decoded picture as the viewer showed it, also turned. The lossy row is measured
        // against this, because the source PNG was already altered by the first encoding.
        const RgbImage opened = ImgBitmapToRgb(viewer.player().ShownImage().mirrored(true, true), &ow, &oh);
        viewer.trigger(ID_IMAGE_ROTATE180);
        viewer.trigger(ID_FILE_SAVEIMAGE);
        EXPECT_TRUE(viewer.dialogs().messages().empty())
            << viewer.dialogs().messageTexts().join(' ').toStdString();
        // The save must leave the document unmodified.
        EXPECT_FALSE(viewer.player().IsModified());
        // Written over, stored as it was: libwebp's own tools say how and read it back.
        QProcess webpinfo;
        webpinfo.start("webpinfo", {path});
        ASSERT_TRUE(webpinfo.waitForFinished());
        const QByteArray report = webpinfo.readAllStandardOutput();
        // webpinfo's report must name the same format the file was first written in: lossless
        // stays lossless and lossy stays lossy.
        EXPECT_TRUE(report.contains(row.lossless ? "Format: Lossless" : "Format: Lossy"))
            << report.toStdString();
        const QString back = folder.file(QString(row.name) + ".png");
        ASSERT_TRUE(RunTool("dwebp", {path, "-o", back}));
        const RgbImage decoded = ReadOnWhite(back);
        if (row.lossless) {
            // A lossless file, turned and saved over, must equal the turned source exactly.
            EXPECT_EQ(MaxDifference(decoded, turned), 0);
        } else {
            // A lossy file is re-encoded: it must differ from what was opened, by under 12 levels
            // on average.
            EXPECT_GT(MaxDifference(decoded, opened), 0);
            EXPECT_LT(MeanDifference(decoded, opened), 12);
        }
    }
}

namespace {

} // namespace

TEST(WebPictureCells, AnEditedWideGamutPictureGetsItsCellBackInTheDisplaysColours)
{
    ImgSetDisplayProfile({});
    TempFolder folder;
    const QByteArray p3 = DisplayP3Profile();
    // A 160 × 120 picture gives 80 × 60 blocks, large enough to find in a thumbnail cell.
    const QString path = SavePng(folder, "wide.png", Blocks(160, 120), p3);
    int w = 0, h = 0;
    const RgbImage converted = TificcConvert(folder, ImgLoadPngRgb(path, &w, &h), p3);
    ASSERT_FALSE(converted.isNull());
    // (40, 30), (120, 30), (40, 90) and (120, 90) are the centres of the four quarters, in block
    // order.
    const std::array<QRgb, 4> blocks = {Rgb(converted, 40, 30), Rgb(converted, 120, 30),
        Rgb(converted, 40, 90), Rgb(converted, 120, 90)};
    // The converted and stored colours must differ by more than 20, or the cell check below could
    // not tell a converted thumbnail from an unconverted one.
    ASSERT_FALSE(Near(blocks[1], Blocks(160, 120).pixel(120, 30), 20)) << "the profile changes the colours";
    StartedApp started(folder.path());
    ASSERT_TRUE(started.started());
    CTovimeraApp &app = started.app();
    CFileView &list = *app.m_pFileView;
    started.frame().resize(1000, 700);
    started.frame().OnCommand(ID_VIEW_THUMBNAILS);
    // Waits up to 30000 ms for m_pFileViewTimer to become null before looking up the cell.
    ASSERT_TRUE(WaitUntil([&] { return app.m_pFileViewTimer == nullptr; }, 30000));
    const int index = list.FindItemByName("wide.png");
    ASSERT_GE(index, 0);
    // Scrolls the cell into view, lets pending painting run, then grabs the pixels of the cell's
    // icon rectangle.
    const auto cell = [&] {
        list.EnsureVisible(index);
        PaintPending();
        return ShownPixels(*list.viewport(), list.GetItemRect(index, LVIR_ICON));
    };
    // Opened as File Open opens it (a click would select the cell and tint it), turned half
    // round and saved over.
    ASSERT_TRUE(app.Document()->OnOpenDocument(path));
    ProcessEvents();
    ASSERT_EQ(app.m_strDocName, QStringLiteral("wide.png"));
    // The command state is refreshed before each action is triggered, once for the opened document
    // and again after the turn.
    started.frame().UpdateCommandUI();
    started.frame().Action(ID_IMAGE_ROTATE180)->trigger();
    ProcessEvents();
    started.frame().UpdateCommandUI();
    started.frame().Action(ID_FILE_SAVEIMAGE)->trigger();
    // Waits up to 10000 ms for the save to clear the modified flag.
    ASSERT_TRUE(WaitUntil([&] { return !app.m_pPlayer->IsModified(); }, 10000));
    EXPECT_TRUE(started.dialogs.messages().empty());
    // The cell is the turned picture, its colours converted as the other cells' are.
    const QImage shown = cell();
    // After the half turn, block 3 sits at the top-left, block 2 at the top-right and block 1 at
    // the bottom-left. Each is looked for by its converted colour, within 2 per component.
    const QPointF topLeft = ColourCentre(shown, blocks[3], 2);
    const QPointF topRight = ColourCentre(shown, blocks[2], 2);
    const QPointF bottomLeft = ColourCentre(shown, blocks[1], 2);
    // A negative x means ColourCentre did not find the colour.
    ASSERT_GE(topLeft.x(), 0) << "the converted colour of the last block is not shown";
    ASSERT_GE(topRight.x(), 0);
    ASSERT_GE(bottomLeft.x(), 0);
    // More than 3 pixels apart, so the blocks are in distinct places rather than overlapping.
    EXPECT_LT(topLeft.x() + 3, topRight.x());
    EXPECT_LT(topLeft.y() + 3, bottomLeft.y());
}
