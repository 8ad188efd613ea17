// The web's formats and colour management in the real viewer: the pixels its pane shows, the
// file Save Image As writes.

#include "base/resource.h"
#include "imaging/codecs/colour.h"
#include "panes/viewer/viewerfixture.h"
#include "support/screen.h"
#include "webfixtures.h"

#include <QColorSpace>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Four blocks of strong colours, each a quarter of the picture.
QImage Blocks(int width, int height)
{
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

QRgb Rgb(const RgbImage &rgb, int x, int y)
{
    const std::uint8_t *p = rgb.data() + (std::size_t(y) * rgb.width + x) * 3;
    return qRgb(p[0], p[1], p[2]);
}

// The block colours a picture of Blocks(40, 30) holds.
std::array<QRgb, 4> BlockColours(const RgbImage &rgb)
{
    return {Rgb(rgb, 10, 7), Rgb(rgb, 30, 7), Rgb(rgb, 10, 22), Rgb(rgb, 30, 22)};
}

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
    void SetUp() override
    {
        ImgSetDisplayProfile({});
        ASSERT_TRUE(viewer.started.started());
        viewer.started.app().m_pSettings->thumbnail.pathName = cache.path();
    }
    ViewerFixture viewer;
    TempFolder folder;
    TempFolder cache;
};

} // namespace

TEST_F(WebPictures, EachNewFormatIsShownInThePane)
{
    const QString png = SavePng(folder, "blocks.png", Blocks(40, 30));
    const QString webp = folder.file("blocks.webp");
    const QString jxl = folder.file("blocks.JXL");
    ASSERT_TRUE(RunTool("cwebp", {"-quiet", "-lossless", png, "-o", webp}));
    ASSERT_TRUE(RunTool("cjxl", {png, jxl, "-d", "0", "--quiet"}));
    const QString svg = folder.write("blocks.svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
        "<rect width=\"20\" height=\"15\" fill=\"#f01414\"/>"
        "<rect x=\"20\" width=\"20\" height=\"15\" fill=\"#14dc28\"/>"
        "<rect y=\"15\" width=\"20\" height=\"15\" fill=\"#1e28e6\"/>"
        "<rect x=\"20\" y=\"15\" width=\"20\" height=\"15\" fill=\"#fac814\"/></svg>");
    int w = 0, h = 0;
    const std::array<QRgb, 4> expected = BlockColours(ImgBitmapToRgb(Blocks(40, 30), &w, &h));
    for (const QString &path : {webp, jxl, svg}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(viewer.open(path));
        ASSERT_TRUE(viewer.player().IsImage());
        EXPECT_EQ(viewer.player().ImageWidth(), 40);
        EXPECT_EQ(viewer.player().ImageHeight(), 30);
        ExpectShown(viewer.grab(), expected, 0);
    }
}

TEST_F(WebPictures, AWideGamutPictureIsShownConvertedAndSavedAsStored)
{
    const QByteArray p3 = DisplayP3Profile();
    const QString path = SavePng(folder, "wide.png", Blocks(40, 30), p3);
    int w = 0, h = 0;
    const RgbImage stored = ImgLoadPngRgb(path, &w, &h);
    const RgbImage converted = TificcConvert(folder, stored, p3);
    ASSERT_FALSE(converted.isNull());
    // The same picture without a profile: shown as stored.
    const QString plain = SavePng(folder, "plain.png", Blocks(40, 30));
    ASSERT_TRUE(viewer.open(plain));
    ExpectShown(viewer.grab(), BlockColours(stored), 0);

    ASSERT_TRUE(viewer.open(path));
    ExpectShown(viewer.grab(), BlockColours(converted), 1);
    // Turned, it keeps its colours.
    viewer.trigger(ID_IMAGE_ROTATE180);
    const std::array<QRgb, 4> turned = BlockColours(converted);
    ExpectShown(viewer.grab(), {turned[3], turned[2], turned[1], turned[0]}, 1);
    viewer.trigger(ID_IMAGE_ROTATE180);

    // Save Image As writes the file's own pixels and profile, not what the screen got.
    const QString target = folder.file("copy.png");
    viewer.dialogs().answerFile(target, 9);
    viewer.trigger(ID_FILE_SAVEIMAGEAS);
    EXPECT_TRUE(viewer.dialogs().messages().empty());
    EXPECT_EQ(MaxDifference(ImgLoadPngRgb(target, &w, &h), stored), 0);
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
        if (row.entry == 17) {
            ASSERT_TRUE(RunTool("heif-convert", {target, back}));
        } else {
            ASSERT_TRUE(RunTool("dwebp", {target, "-o", back}));
        }
        const RgbImage decoded = ReadOnWhite(back);
        if (row.exact) {
            EXPECT_EQ(MaxDifference(decoded, pixels), 0);
        } else {
            EXPECT_GT(MaxDifference(decoded, pixels), 0);
            EXPECT_LT(MeanDifference(decoded, pixels), 12);
        }
        // The viewer opens the WebP it wrote.
        if (row.entry != 17) {
            EXPECT_EQ(viewer.started.app().m_strDocName, QFileInfo(target).fileName());
        }
    }
}
