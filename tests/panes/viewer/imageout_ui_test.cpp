// Taking the picture out of the viewer, through the real commands: Save Image, Save Image As
// with its dialog and remembered settings, failed saves that keep the earlier file, the
// clipboard both ways, the wallpaper on a GNOME settings session and printing to a PDF file.

#include "viewerfixture.h"

#include "app/tovimeradoc.h"
#include "base/resource.h"
#include "desktopsession.h"
#include "imaging/imagefile.h"
#include "panes/browser/fileview.h"
#include "panes/viewer/savefilter.h"
#include "panes/viewer/wallpaper.h"
#include "support/filesizelimit.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A picture of two flat halves: red on the left, blue on the right.
QImage Halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // The picture is Format_RGB32, so each scan line is an array of 32-bit QRgb values and can
        // be written directly; for a width of 40, pixels 0 to 19 are red and 20 to 39 blue, since
        // width / 2 is 20.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = x < width / 2 ? qRgb(220, 20, 30) : qRgb(20, 40, 200);
    }
    return image;
}

QImage LoadBack(const QString &path)
{
    // The width and height that LoadImageFile reports are discarded; callers compare only the
    // returned image.
    int w = 0, h = 0;
    // The last four characters of the path, such as ".png", are passed as the type; callers use it
    // only for targets with a three-letter suffix.
    return LoadImageFile(path, path.right(4), &w, &h);
}

// The bit depth and colour type of a PNG file's header.
std::pair<int, int> PngDepthAndColourType(const QString &path)
{
    const QByteArray bytes = ReadAll(path);
    // Bytes 24 and 25 must exist, so fewer than 26 bytes, or anything not starting with the PNG
    // signature, gives {-1, -1}, and the comparison fails instead of reading out of range.
    if (bytes.size() < 26 || !bytes.startsWith("\x89PNG"))
        return {-1, -1};
    // The bytes are read as unsigned char, so a value above 127 does not come out negative.
    return {static_cast<unsigned char>(bytes[24]), static_cast<unsigned char>(bytes[25])};
}

// Each test gets its own viewer and two temporary folders: folder holds the pictures and the save
// targets, and cache becomes the thumbnail path, which the wallpaper test shows is also where the
// wallpaper image goes.
class ImageOut : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Asserting in SetUp stops the test before any setting is touched when the viewer did not
        // start.
        ASSERT_TRUE(viewer.started.started());
        // Pointing the thumbnail path at cache keeps the files the app writes there inside a
        // temporary folder.
        viewer.started.app().m_pSettings->thumbnail.pathName = cache.path();
    }

    // Opens a picture of the folder, lists the folder as the current one.
    QString openPicture(const QString &name, const QImage &image)
    {
        // EXPECT rather than ASSERT, because the helper returns a value: a failed open is reported
        // and the test goes on with the path.
        const QString path = WritePng(folder, name, image);
        EXPECT_TRUE(viewer.open(path));
        EXPECT_TRUE(viewer.player().IsImage());
        return path;
    }

    ViewerFixture viewer;
    TempFolder folder;
    TempFolder cache;
};

} // namespace

TEST_F(ImageOut, SaveAsNamesItsFormatByTheWholeSuffix)
{
    struct Row
    {
        const char *name;
        int filterIndex;
        QByteArray magic; // empty: refused
    };
    // "COPY.JPE" and "copy.Tiff" show the suffix is matched without regard to case. The TIFF row
    // answers with index 13 and still gets TIFF, and "copy.heic" is refused although index 6 is
    // chosen, so the suffix, not the filter, picks the format. "copy.jpegx" shows the whole suffix
    // must match, not its start.
    const Row rows[] = {
        {"copy.jpeg", 6, QByteArray("\xff\xd8\xff", 3)},
        {"COPY.JPE", 6, QByteArray("\xff\xd8\xff", 3)},
        {"copy.Tiff", 13, QByteArray("II*\0", 4)},
        {"copy.png", 10, QByteArray("\x89PNG", 4)},
        {"copy.heic", 6, QByteArray()},
        {"copy.jpegx", 6, QByteArray()},
    };
    openPicture(QStringLiteral("a.png"), Halves(40, 30));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing per row makes the requests and messages counted here this row's alone; the
        // check for exactly one request depends on it.
        viewer.dialogs().clear();
        const QString target = folder.file(QString::fromLatin1(row.name));
        viewer.dialogs().answerFile(target, row.filterIndex);
        viewer.trigger(ID_FILE_SAVEIMAGEAS);
        ASSERT_EQ(viewer.dialogs().fileRequests().size(), 1u);
        const FileDialogRequest &request = viewer.dialogs().fileRequests()[0];
        EXPECT_EQ(request.caption, QStringLiteral("Save image as"));
        EXPECT_EQ(request.filters, SaveFilterEntries());
        // A refused row must show the one message and must not create any file at the target.
        if (row.magic.isEmpty()) {
            EXPECT_EQ(viewer.dialogs().messageTexts(),
                QStringList {QStringLiteral("Cannot save this format")});
            EXPECT_FALSE(QFileInfo::exists(target));
            continue;
        }
        EXPECT_TRUE(viewer.dialogs().messageTexts().isEmpty()) << viewer.dialogs().messageTexts().join('|').toStdString();
        QFile written(target);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // Only the first magic.size() bytes are compared: 3 for the JPEG rows, 4 for TIFF and PNG.
        EXPECT_TRUE(written.read(row.magic.size()) == row.magic);
        int width = 0, height = 0;
        const QImage back = LoadImageFile(target, SaveAsExtension(target), &width, &height);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.size(), QSize(40, 30));
        // Pixel (5, 15) lies in the red half and (35, 15) in the blue half of the 40-wide picture;
        // the thresholds leave room for lossy JPEG.
        EXPECT_GT(qRed(back.pixel(5, 15)), 200);
        EXPECT_GT(qBlue(back.pixel(35, 15)), 180);
    }
}

TEST_F(ImageOut, SaveAsEightBitPngWritesTwentyFourBitsAndIsRememberedForTheNextDialog)
{
    Settings &settings = viewer.settings();
    // The settings start at filter 6 and the cache folder, so the first dialog must offer those;
    // after the PNG is saved into folder, both index 10 and folder are stored and offered by the
    // second dialog.
    settings.environment.saveFilterIndex = 6;
    settings.environment.saveDir = cache.path();
    openPicture(QStringLiteral("a.png"), Halves(40, 30));
    const QString target = folder.file(QStringLiteral("out.PNG"));
    viewer.dialogs().answerFile(target, 10);
    viewer.trigger(ID_FILE_SAVEIMAGEAS);
    EXPECT_TRUE(viewer.dialogs().messages().empty()) << viewer.dialogs().messageTexts().join(' ').toStdString();

    ASSERT_EQ(viewer.dialogs().fileRequests().size(), 1u);
    // The suggested name is "*." plus the remembered filter's suffix: "*.JPG" here for index 6,
    // "*.PNG" on the second request for index 10.
    EXPECT_EQ(viewer.dialogs().fileRequests()[0].fileName, QStringLiteral("*.JPG"));
    EXPECT_EQ(viewer.dialogs().fileRequests()[0].filterIndex, 6);
    EXPECT_EQ(viewer.dialogs().fileRequests()[0].directory, cache.path());
    // Halves has only two opaque colours, yet the file's header must say 8 bits with colour type
    // 2, the plain RGB layout.
    EXPECT_EQ(PngDepthAndColourType(target), std::make_pair(8, 2)); // 8 bits per channel, RGB
    EXPECT_EQ(LoadBack(target), Halves(40, 30));
    EXPECT_EQ(settings.environment.saveFilterIndex, 10);
    EXPECT_EQ(QDir::cleanPath(settings.environment.saveDir), QDir::cleanPath(folder.path()));
    // The pane now shows the file just written, and the listed folder got it.
    EXPECT_EQ(viewer.started.app().m_strDocName, QStringLiteral("out.PNG"));
    EXPECT_FALSE(viewer.player().m_bModified);

    // No new answer is scripted, so this dialog is cancelled; it is still recorded as the second
    // request.
    viewer.trigger(ID_FILE_SAVEIMAGEAS); // cancelled
    ASSERT_EQ(viewer.dialogs().fileRequests().size(), 2u);
    EXPECT_EQ(viewer.dialogs().fileRequests()[1].fileName, QStringLiteral("*.PNG"));
    EXPECT_EQ(viewer.dialogs().fileRequests()[1].filterIndex, 10);
    EXPECT_EQ(QDir::cleanPath(viewer.dialogs().fileRequests()[1].directory),
        QDir::cleanPath(folder.path()));
}

TEST_F(ImageOut, SaveImageWritesTheEditAndAFailedSaveKeepsTheFileAndTheEdit)
{
    const QString path = openPicture(QStringLiteral("p.png"), Halves(60, 40));
    const QByteArray original = ReadAll(path);
    // Save Image stays off until an edit marks the picture modified.
    EXPECT_FALSE(viewer.enabled(ID_FILE_SAVEIMAGE));
    viewer.trigger(ID_IMAGE_BRIGHTER);
    ASSERT_TRUE(viewer.player().m_bModified);

    {
        // The limit lives only in this block, so it covers the first save alone and is lifted
        // before the second one.
        FileSizeLimit full(64);
        viewer.trigger(ID_FILE_SAVEIMAGE);
    }
    EXPECT_EQ(viewer.dialogs().messageTexts(), QStringList {QStringLiteral("Error on file write")});
    // The failed write leaves the file byte for byte as it was, and the picture stays modified
    // with Save Image still offered.
    EXPECT_EQ(ReadAll(path), original);
    EXPECT_TRUE(viewer.player().m_bModified);
    EXPECT_TRUE(viewer.enabled(ID_FILE_SAVEIMAGE));

    viewer.dialogs().clear();
    // The shown image is taken before saving so the file can be checked against exactly what was
    // on screen; PNG is lossless, so equality is expected.
    const QImage shown = viewer.player().ShownImage();
    viewer.trigger(ID_FILE_SAVEIMAGE);
    EXPECT_TRUE(viewer.dialogs().messages().empty());
    EXPECT_NE(ReadAll(path), original);
    EXPECT_EQ(LoadBack(path), shown);
    EXPECT_FALSE(viewer.player().m_bModified);
    EXPECT_FALSE(viewer.enabled(ID_FILE_SAVEIMAGE));
}

TEST_F(ImageOut, SaveAsIntoPlacesThatTakeNoFileKeepsWhatIsThere)
{
    openPicture(QStringLiteral("p.png"), Halves(30, 20));
    // Writing a file inside "taken.bmp" makes that name a folder, so the first target is a
    // directory; the second lies where no new file can be made.
    const QString inside = folder.write(QStringLiteral("taken.bmp/keep.txt"), "kept");
    const struct
    {
        QString path;
        const char *message;
    } cases[] = {
        {folder.file(QStringLiteral("taken.bmp")), "Error on file open"},
        {QStringLiteral("/proc/self/tovimera.bmp"), "Error on file open"},
    };
    for (const auto &c : cases) {
        viewer.dialogs().clear();
        viewer.dialogs().answerFile(c.path, 1);
        viewer.trigger(ID_FILE_SAVEIMAGEAS);
        EXPECT_EQ(viewer.dialogs().messageTexts(), QStringList {QString::fromLatin1(c.message)})
            << c.path.toStdString();
        // The pane keeps its picture and file.
        EXPECT_EQ(viewer.started.app().m_strDocName, QStringLiteral("p.png"));
    }
    // The file inside the folder that shares the target's name survives both attempts.
    EXPECT_EQ(ReadAll(inside), QByteArray("kept"));
}

TEST_F(ImageOut, CopyPutsThePictureOnTheClipboard)
{
    const QImage picture = Halves(24, 18);
    openPicture(QStringLiteral("c.png"), picture);
    // Clearing first keeps an earlier clipboard image from passing the check.
    QGuiApplication::clipboard()->clear();
    viewer.trigger(ID_EDIT_COPYIMAGE);
    // The clipboard may return the image in another format, so it is converted to RGB32 before the
    // pixel-exact comparison.
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), picture);
}

TEST_F(ImageOut, PasteAfterTheSaveQuestionShowsTheClipboardWithoutUndo)
{
    const QString path = openPicture(QStringLiteral("e.png"), Halves(50, 40));
    const QByteArray original = ReadAll(path);
    viewer.trigger(ID_IMAGE_BRIGHTER);
    viewer.trigger(ID_IMAGE_DARKER);
    // Brighter, darker and one undo leave one undo and one redo step, so the later checks that
    // both are off show the paste cleared the history.
    viewer.trigger(ID_EDIT_UNDOIMAGE);
    ASSERT_TRUE(viewer.enabled(ID_EDIT_REDOIMAGE));

    const QImage pasted = Gradient(70, 30);
    QGuiApplication::clipboard()->setImage(pasted);
    ProcessEvents();
    // The scripted No to the save question means nothing is written, which the unchanged file
    // bytes confirm.
    viewer.dialogs().answerMessage(IDNO);
    viewer.trigger(ID_EDIT_PASTEIMAGE);
    EXPECT_EQ(viewer.dialogs().messageTexts(), QStringList {QStringLiteral("Save changes?")});
    EXPECT_EQ(ReadAll(path), original);
    EXPECT_TRUE(viewer.player().IsImage());
    EXPECT_EQ(viewer.player().ShownImage(), pasted);
    EXPECT_EQ(QSize(viewer.player().ImageWidth(), viewer.player().ImageHeight()), QSize(70, 30));
    EXPECT_FALSE(viewer.enabled(ID_EDIT_UNDOIMAGE));
    EXPECT_FALSE(viewer.enabled(ID_EDIT_REDOIMAGE));
    // No file name: Save Image is off, Save Image As saves it.
    EXPECT_TRUE(viewer.started.app().m_strDocName.isEmpty());
    EXPECT_FALSE(viewer.enabled(ID_FILE_SAVEIMAGE));
    EXPECT_TRUE(viewer.enabled(ID_FILE_SAVEIMAGEAS));
    // The pane paints the pasted picture, fitted: a point of the display rectangle shows the
    // picture's point at the same proportion.
    const QImage painted = viewer.grab();
    const QRect shown = viewer.player().DisplayRect();
    ASSERT_GT(shown.width(), 0);
    // Each sample is taken at the centre of a picture pixel: x maps to left + x * width / 70 plus
    // half a picture pixel, width / 140. For a display 350 wide, x = 10 gives 50 + 2, so 52 from
    // the left; the height uses 30 and 60 the same way.
    for (const QPoint at : {QPoint(10, 5), QPoint(35, 15), QPoint(60, 25)}) {
        const QPoint pane(shown.left() + at.x() * shown.width() / 70 + shown.width() / 140,
            shown.top() + at.y() * shown.height() / 30 + shown.height() / 60);
        // A tolerance of 3 allows for small differences from scaling.
        EXPECT_TRUE(Near(painted.pixel(pane), pasted.pixel(at), 3))
            << at.x() << "," << at.y() << " " << std::hex << painted.pixel(pane);
    }
}

TEST_F(ImageOut, AnyClipboardContentIsHandled)
{
    openPicture(QStringLiteral("k.png"), Halves(20, 20));
    const QImage before = viewer.player().ShownImage();
    // A valid 2 × 2 PNG is written first; then the eight header bytes from offset 16, the width
    // and the height, are replaced so the header claims the huge size while the data stays tiny.
    QByteArray hugePng = ReadAll(WritePng(folder, QStringLiteral("tiny.png"), Halves(2, 2)));
    // A header that claims 100000 × 100000 pixels.
    hugePng.replace(16, 8, QByteArray::fromHex("000186a0000186a0"));
    const struct
    {
        const char *name;
        // Each call makes a new QMimeData; setMimeData hands it to the clipboard, which takes
        // ownership.
        std::function<QMimeData *()> make;
    } contents[] = {
        {"empty", [] { return new QMimeData; }},
        {"text", [] {
             auto *d = new QMimeData;
             d->setText(QStringLiteral("not a picture"));
             return d;
         }},
        {"urls", [] {
             auto *d = new QMimeData;
             d->setUrls({QUrl(QStringLiteral("file:///etc/passwd"))});
             return d;
         }},
        {"png bytes that are no png", [] {
             auto *d = new QMimeData;
             d->setData(QStringLiteral("image/png"), QByteArray("garbage\x89PNG", 11));
             return d;
         }},
        {"qt image format with garbage", [] {
             auto *d = new QMimeData;
             d->setData(QStringLiteral("application/x-qt-image"), QByteArray(64, '\x7f'));
             return d;
         }},
        {"png claiming a huge size", [hugePng] {
             auto *d = new QMimeData;
             d->setData(QStringLiteral("application/x-qt-image"), hugePng);
             d->setData(QStringLiteral("image/png"), hugePng);
             return d;
         }},
        {"null image", [] {
             auto *d = new QMimeData;
             d->setImageData(QImage());
             return d;
         }},
    };
    for (const auto &content : contents) {
        QGuiApplication::clipboard()->setMimeData(content.make());
        ProcessEvents();
        // The command may be offered; whatever it finds leaves the picture as it was.
        viewer.player().PasteImage();
        ProcessEvents();
        EXPECT_TRUE(viewer.player().IsImage()) << content.name;
        EXPECT_EQ(viewer.player().ShownImage(), before) << content.name;
        EXPECT_EQ(viewer.started.app().m_strDocName, QStringLiteral("k.png")) << content.name;
    }
    // None of the contents may show any message.
    EXPECT_TRUE(viewer.dialogs().messages().empty());
}

TEST_F(ImageOut, WallpaperOnAGnomeSession)
{
    // The settings session must be running, or nothing below can read the desktop key.
    GnomeSettingsSession session;
    ASSERT_TRUE(session.isRunning());
    // Empty pane: nothing happens.
    EXPECT_FALSE(viewer.enabled(ID_WALLPAPER));
    // On an empty pane no wallpaper file may be written.
    viewer.player().SetWallpaper();
    // The wallpaper file's path is derived from the cache folder that SetUp set as the thumbnail
    // path.
    const QString wallpaper = WallpaperPath(cache.path());
    EXPECT_FALSE(QFileInfo::exists(wallpaper));

    const QImage picture = Halves(32, 16);
    openPicture(QStringLiteral("w.png"), picture);
    viewer.trigger(ID_WALLPAPER);
    EXPECT_TRUE(viewer.dialogs().messages().empty());
    EXPECT_EQ(LoadBack(wallpaper), picture);
    // The desktop key must hold the wallpaper file's fully encoded URL as a string value.
    EXPECT_EQ(session.get(QStringLiteral("org.gnome.desktop.background"), QStringLiteral("picture-uri")),
        GVariantString(QUrl::fromLocalFile(wallpaper).toString(QUrl::FullyEncoded)));

    // A cache folder that takes no file: the message, and the desktop keeps its picture.
    const QString before = session.get(
        QStringLiteral("org.gnome.desktop.background"), QStringLiteral("picture-uri"));
    // The thumbnail path is now a regular file, so no wallpaper image can be written under it.
    viewer.settings().thumbnail.pathName = folder.write(QStringLiteral("plain"), "x");
    viewer.trigger(ID_WALLPAPER);
    EXPECT_EQ(viewer.dialogs().messageTexts(), QStringList {QStringLiteral("Cannot create wallpaper image")});
    EXPECT_EQ(session.get(QStringLiteral("org.gnome.desktop.background"), QStringLiteral("picture-uri")),
        before);
}

namespace {

// The page of a PDF file as an image at `dpi` dots per inch.
QImage RasterisePdf(const QString &pdf, const TempFolder &folder, int dpi)
{
    const QString prefix = folder.file(QStringLiteral("page"));
    QProcess pdftoppm;
    // -singlefile renders only the first page and names the output prefix plus ".png", with no
    // page number.
    pdftoppm.start(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
            QStringLiteral("-singlefile"), pdf, prefix});
    // A failed start, a run over 30 seconds or a non-zero exit code gives a null image, which the
    // caller asserts against.
    if (!pdftoppm.waitForFinished(30000) || pdftoppm.exitCode() != 0)
        return {};
    // Converting to RGB32 makes pixel() return QRgb values comparable with qRgb.
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

ScriptedDialogs::PrintAnswer ToPdf(const QString &pdf)
{
    // The scripted answer sets the printer to write a PDF to pdf and returns true, standing for an
    // accepted print dialog.
    return [pdf](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
}

} // namespace

TEST_F(ImageOut, PrintToPdfShowsThePictureWhereThePaneHasIt)
{
    // 800 × 400 is reduced into the 400 × 300 pane: the page reports the stretch.
    openPicture(QStringLiteral("print.png"), Halves(800, 400));
    const QRect display = viewer.player().DisplayRect();
    // A display narrower than 800 proves the picture was reduced, which is what produces the
    // "Stretch OK" message.
    ASSERT_LT(display.width(), 800);
    const QString pdf = folder.file(QStringLiteral("out.pdf"));
    viewer.dialogs().answerPrint(ToPdf(pdf));
    viewer.frame().OnCommand(ID_FILE_PRINT);
    ProcessEvents();
    EXPECT_EQ(viewer.dialogs().printRequests(), 1);
    EXPECT_EQ(viewer.dialogs().messageTexts(), QStringList {QStringLiteral("Stretch OK")});

    // The painter starts at the page's printable area; the pane's geometry is kept within it,
    // one pane pixel to one printer pixel at screen resolution.
    QPrinter reference(QPrinter::ScreenResolution);
    // A reference printer with the same output format at screen resolution gives the dpi and the
    // printable-area origin; rasterising at that dpi makes one page pixel equal one pane pixel, so
    // pane coordinates plus origin locate points on the page.
    reference.setOutputFormat(QPrinter::PdfFormat);
    const int dpi = reference.resolution();
    const QPoint origin = reference.pageLayout().paintRectPixels(dpi).topLeft();
    const QImage page = RasterisePdf(pdf, folder, dpi);
    ASSERT_FALSE(page.isNull());
    // A quarter and three quarters across the display, at half its height, fall in the red and the
    // blue halves.
    const QPoint left = origin + display.topLeft() + QPoint(display.width() / 4, display.height() / 2);
    const QPoint right = origin + display.topLeft() + QPoint(3 * display.width() / 4, display.height() / 2);
    EXPECT_TRUE(Near(page.pixel(left), qRgb(220, 20, 30), 12)) << std::hex << page.pixel(left);
    EXPECT_TRUE(Near(page.pixel(right), qRgb(20, 40, 200), 12)) << std::hex << page.pixel(right);
    // Outside the picture the pane's background, not the picture.
    const QPoint outside = origin + display.topLeft() + QPoint(display.width() / 2, -10);
    EXPECT_FALSE(Near(page.pixel(outside), qRgb(220, 20, 30), 40));
    EXPECT_FALSE(Near(page.pixel(outside), qRgb(20, 40, 200), 40));
}

TEST_F(ImageOut, PrintWithoutStretchAndToATargetThatTakesNothing)
{
    // Fit to view off: the picture is copied 1:1, no stretch, no message.
    viewer.settings().player.autoResize = 0;
    openPicture(QStringLiteral("small.png"), Halves(100, 50));
    const QString pdf = folder.file(QStringLiteral("small.pdf"));
    viewer.dialogs().answerPrint(ToPdf(pdf));
    viewer.frame().OnCommand(ID_FILE_PRINT);
    EXPECT_TRUE(viewer.dialogs().messages().empty());
    // Only a non-empty PDF is checked here, not its content.
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);

    // Cancelled: nothing printed.
    viewer.frame().OnCommand(ID_FILE_PRINT);
    EXPECT_EQ(viewer.dialogs().printRequests(), 2);
    EXPECT_TRUE(viewer.dialogs().messages().empty());

    // A file under a regular file cannot be a PDF.
    viewer.dialogs().answerPrint(ToPdf(folder.write(QStringLiteral("plain"), "x") + "/x.pdf"));
    viewer.frame().OnCommand(ID_FILE_PRINT);
    EXPECT_EQ(viewer.dialogs().messageTexts(), QStringList {QStringLiteral("Cannot Print")});
}

TEST_F(ImageOut, PrintPreviewShowsThePage)
{
    openPicture(QStringLiteral("preview.png"), Halves(800, 400));
    int pages = -1;
    bool closed = false;
    QTimer poll;
    poll.setInterval(20);
    // The preview dialog runs modally inside OnCommand, so this 20 ms timer fires within its event
    // loop. It finds the dialog, reads the page count from its preview widget and rejects it;
    // closed shows this happened, and the timer stops after the first find.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (auto *preview = dialog->findChild<QPrintPreviewWidget *>())
            pages = preview->pageCount();
        dialog->reject();
        closed = true;
        poll.stop();
    });
    poll.start();
    viewer.frame().OnCommand(ID_FILE_PRINT_PREVIEW);
    EXPECT_TRUE(closed);
    EXPECT_EQ(pages, 1);
    // The preview drew the page through the pane's drawing, stretch report included.
    EXPECT_TRUE(viewer.dialogs().messageTexts().contains(QStringLiteral("Stretch OK")));
}

TEST_F(ImageOut, CtrlSOnAnUnchangedImageLeavesTheFileAsItWas)
{
    const QString path = openPicture(QStringLiteral("u.png"), Halves(30, 20));
    const QByteArray bytes = ReadAll(path);
    // The document's modified mark shows the key reached the save command.
    viewer.started.app().Document()->SetModifiedFlag(true);
    viewer.frame().show();
    viewer.frame().activateWindow();
    // The window must be active, or the key click may not be delivered to the pane.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer.frame()));
    QTest::keyClick(&viewer.player(), Qt::Key_S, Qt::ControlModifier);
    ProcessEvents();
    EXPECT_FALSE(viewer.started.app().Document()->IsModified());
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_TRUE(viewer.dialogs().messages().empty());
}

TEST_F(ImageOut, JpegQualityIsThePreferenceOrTheSourceFiles)
{
    // A JPEG made at quality 60; its estimate is what libjpeg's tables say.
    const QImage picture = Halves(64, 48);
    const QString source = folder.file(QStringLiteral("q60.jpg"));
    {
        const RgbImage rgb = ImgBitmapToRgb(picture, nullptr, nullptr);
        // The source JPEG is written at quality 60, and 1 means the write succeeded.
        ASSERT_EQ(ImgSaveJpeg(source, rgb.data(), rgb.width, rgb.height, 60, 1, 0), 1);
    }
    // Reading the quality back first confirms the estimate that the rows rely on.
    ASSERT_EQ(ImgJpegQuality(source), 60);
    const struct
    {
        int preference;
        const char *target; // empty: saved over the source
        int quality;
    } rows[] = {
        {75, "default.jpg", 75},
        {90, "ninety.jpg", 90},
        {0, "as-source.jpg", 60},
        {0, "", 60},
        {40, "", 40},
    };
    for (const auto &row : rows) {
        viewer.settings().player.jpegQuality = row.preference;
        // Reopening for every row gives each row the quality-60 source and a fresh edit.
        ASSERT_TRUE(viewer.open(source));
        viewer.trigger(ID_IMAGE_BRIGHTER);
        QString written = source;
        // An empty target means Save Image over the source; otherwise Save As with index 6.
        if (*row.target) {
            written = folder.file(QString::fromLatin1(row.target));
            viewer.dialogs().answerFile(written, 6);
            viewer.trigger(ID_FILE_SAVEIMAGEAS);
        } else {
            viewer.trigger(ID_FILE_SAVEIMAGE);
        }
        EXPECT_TRUE(viewer.dialogs().messages().empty()) << row.target;
        EXPECT_EQ(ImgJpegQuality(written), row.quality) << row.preference << " " << row.target;
        // Saved over, the source is at that quality now: make it 60 again for the next row.
        if (!*row.target && row.quality != 60) {
            const RgbImage rgb = ImgBitmapToRgb(picture, nullptr, nullptr);
            ASSERT_EQ(ImgSaveJpeg(source, rgb.data(), rgb.width, rgb.height, 60, 1, 0), 1);
        }
    }
    // A source that is no JPEG gives the usual 75 "as the source file".
    viewer.settings().player.jpegQuality = 0;
    // b.png is no JPEG, so with preference 0 the quality falls back to 75.
    openPicture(QStringLiteral("b.png"), Halves(40, 30));
    const QString fromPng = folder.file(QStringLiteral("from-png.jpg"));
    viewer.dialogs().answerFile(fromPng, 6);
    viewer.trigger(ID_FILE_SAVEIMAGEAS);
    EXPECT_EQ(ImgJpegQuality(fromPng), 75);
}
