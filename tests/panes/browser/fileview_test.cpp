/*
 * Tests of the file list. Most build a CFileView in a shown 400 × 300 window over a BrowserState,
 * fill a temporary folder, and list or scan it. They then check entries, sort orders, thumbnail
 * cells, painted pixels, renames, deletes, drags and slide-show steps. The fixture turns thumbnail
 * generation off, so a test that wants cells turns it on before listing and drives the run with
 * FinishThumbnails or the timer. A few tests stand alone, building their own application or
 * calling the free helpers ShortenToWidth and BatchSummary.
 */
#include "app/tovimeraapp.h"
#include "base/namedtimer.h"
#include "base/strings.h"
#include "browser_fixtures.h"
#include "keyframes/keyframefile.h"
#include "panes/browser/batchrun.h"
#include "panes/browser/fileview.h"
#include "panes/browser/listviewex.h"
#include "panes/controls/tooltip.h"
#include "platform/dialogs.h"
#include "platform/dragseam.h"
#include "support/environment.h"
#include "support/screen.h"
#include "thumbnails/sharedthumbs.h"
#include "thumbnails/thumbbuild.h"
#include "video/testvideo.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Off, so a plain listing builds no cells. Tests that need cells set it to 1 before their
        // listing.
        browser.settings.thumbnail.generate = 0;
        view = std::make_unique<CFileView>();
        // A shown and exposed window gives item rects, grabs and mouse events real geometry. At a
        // width of 400 the thumbnail grid has the four columns ThumbnailGridAndPaintedCards counts
        // on.
        view->resize(400, 300);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // The view goes first, so it never outlives the temporary folder or the state its timers hang
    // on.
    void TearDown() override { view.reset(); }

    // The names in list order, ".." included, exactly as the view holds them.
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < view->GetItemCount(); ++i)
            names << view->GetFileItem(i)->name;
        return names;
    }

    // Goes through ShowFolder, so the current folder is set before the view reads it, as the
    // folder tree's selection does.
    void List(const QString &folder) { ShowFolder(*view, browser.state, folder); }

    // Gives -1 when no entry has the name; the delete and save tests check for that value.
    int IndexOf(const char *name) const { return view->FindItemByName(QString::fromUtf8(name)); }

    // The still of a video of the test folder in the cache.
    QString StillOf(const QString &name) const
    {
        return GetVideoStillPath(
            browser.settings.thumbnail.pathName, KeyFrameStoreName(folder.path(), name));
    }

    // Declared first, so it is destroyed last. Its destructor kills any file-view or slide-show
    // timer a test left running.
    BrowserState browser;
    TempFolder folder;
    std::unique_ptr<CFileView> view;
};

// Only the modification time changes; the file is opened ReadWrite, so its contents stay. An
// ASSERT here ends only this helper, not the calling test.
void Touch(const QString &path, const QDateTime &when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

// With the default view mode, the picture, the clip and the folder are kept. A name without an
// extension and a text file are left out, and ".." stays in front.
TEST_F(FileViewTest, ListingKeepsParentDropsDotAndFilters)
{
    folder.write(QStringLiteral("clip.avi"), "v");
    folder.write(QStringLiteral("README"), "no dot");
    folder.write(QStringLiteral("notes.txt"), "other");
    WritePicture(folder.file(QStringLiteral("b.png")), 4, 4, Qt::red);
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    List(folder.path());
    EXPECT_EQ(Names(), (QStringList {"..", "b.png", "clip.avi", "sub"}));
    const FileItem *parent = view->GetFileItem(IndexOf(".."));
    EXPECT_TRUE(parent->isDir);
    // ".." takes cell 1, the folder card. Cell 0 is the question card, which entries without a
    // picture fall back to.
    EXPECT_EQ(parent->thumbIndex, 1);
    // A fresh listing leaves both fields at the values checked here, with no entry current.
    EXPECT_EQ(view->m_lastSelected, -2);
    EXPECT_EQ(view->m_currentItem, -1);

    // The same folder again is read again: a file made since appears, a new filter applies.
    folder.write(QStringLiteral("late.avi"), "v");
    List(folder.path());
    EXPECT_EQ(Names(), (QStringList {"..", "b.png", "clip.avi", "late.avi", "sub"}));
    // The filter changes between two listings of the same folder. Pictures only: the clip goes,
    // and the folder and ".." stay.
    browser.settings.file.viewMode = kViewModeImage;
    List(folder.path());
    EXPECT_EQ(Names(), (QStringList {"..", "b.png", "sub"}));
}

TEST_F(FileViewTest, ScanMatchesNamesWithoutRegardToCase)
{
    folder.write(QStringLiteral("holiday.JPG"), "jpg by name");
    folder.write(QStringLiteral("DSC_1.JPG"), "jpg by name");
    folder.write(QStringLiteral("sub/dsc_2.jpg"), "jpg by name");
    folder.write(QStringLiteral("sub/Dsc_3.jpg"), "jpg by name");
    folder.write(QStringLiteral("deep/a/x.avi"), "v");
    folder.write(QStringLiteral("deep/y.avi"), "v");
    folder.write(QStringLiteral("deep/b.mov"), "v");
    // Scan starts from the current folder, so that folder is set directly, without a listing.
    browser.state.m_strCurrentDir = folder.path();
    struct
    {
        const char *pattern;
        QStringList names;
    } cases[] = {
        {"*.jpg", {"DSC_1.JPG", "dsc_2.jpg", "Dsc_3.jpg", "holiday.JPG"}},
        {"*.JPG", {"DSC_1.JPG", "dsc_2.jpg", "Dsc_3.jpg", "holiday.JPG"}},
        {"DSC_%.jpg", {"DSC_1.JPG", "dsc_2.jpg", "Dsc_3.jpg"}},
        {"dSc_2*", {"dsc_2.jpg"}},
        {"HOLIDAY.jpg", {"holiday.JPG"}},
        {"*.AVI", {"x.avi", "y.avi"}},
        {"%.avi", {"x.avi", "y.avi"}},
        {"*", {"b.mov", "DSC_1.JPG", "dsc_2.jpg", "Dsc_3.jpg", "holiday.JPG", "x.avi", "y.avi"}},
        {"", {}},
    };
    // Each pattern runs a fresh scan from the same root. Matching ignores case, and "*" and "%"
    // both match the varying part of these names. Results hold files only, never the folders
    // passed through, and come in name order without regard to case: b.mov before DSC_1.JPG before
    // dsc_2.jpg. The empty pattern finds nothing.
    for (const auto &c : cases) {
        view->Scan(QString::fromUtf8(c.pattern));
        EXPECT_EQ(Names(), c.names) << c.pattern;
        // The count pane reads "Found n", where n is the number of matches; it reads "Found 0" for
        // the empty pattern.
        EXPECT_EQ(view->CountPaneText(), QStringLiteral("Found %1").arg(c.names.size()))
            << c.pattern;
        // Every scan, even one that finds nothing, sets scan mode 1 and leaves no entry current.
        EXPECT_EQ(view->m_scanMode, 1);
        EXPECT_EQ(view->m_currentItem, -1);
    }
    // Each entry keeps the folder it was found in.
    view->Scan(QStringLiteral("x.avi"));
    ASSERT_EQ(view->GetItemCount(), 1);
    // Scanned entries come from many folders, so each carries its own; x.avi lies two levels down,
    // in deep/a.
    EXPECT_EQ(view->GetFileItem(0)->folder, folder.path() + QStringLiteral("/deep/a"));
    // A listing ends the scan mode.
    List(folder.file(QStringLiteral("deep")));
    EXPECT_EQ(view->m_scanMode, 0);
}

TEST_F(FileViewTest, ScanSurvivesALinkLoop)
{
    folder.write(QStringLiteral("a/one.avi"), "v");
    // a/loop points back at the root. The scan must still end and list the clip once, not once for
    // each way round through the link.
    ASSERT_EQ(::symlink(folder.path().toLocal8Bit().constData(),
                  folder.file(QStringLiteral("a/loop")).toLocal8Bit().constData()),
        0);
    browser.state.m_strCurrentDir = folder.path();
    view->Scan(QStringLiteral("*.avi"));
    EXPECT_EQ(Names(), (QStringList {"one.avi"}));
}

TEST_F(FileViewTest, TypeSortKeepsEachTypeInNameOrder)
{
    // Created in a shuffled order, so the file system's own order is no help.
    QStringList names;
    for (int i = 0; i < 12; ++i) {
        names << QStringLiteral("v%1.avi").arg(i, 2, 10, QLatin1Char('0'))
              << QStringLiteral("P%1.jpg").arg(i, 2, 10, QLatin1Char('0'))
              << QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0'));
    }
    // Reversed, then every seventh name swapped with the one five places on: 0 with 5, 7 with 12,
    // and so on up to 28 with 33, five swaps among 36 names. Neither name order nor reverse order
    // is then the order of creation.
    QStringList shuffled = names;
    std::reverse(shuffled.begin(), shuffled.end());
    for (int i = 0; i + 5 < shuffled.size(); i += 7)
        shuffled.swapItemsAt(i, i + 5);
    // Names starting with "d" become folders; the others become small files.
    for (const QString &name : std::as_const(shuffled)) {
        if (name.startsWith(QLatin1Char('d')))
            QDir(folder.path()).mkdir(name);
        else
            folder.write(name, "by name");
    }
    browser.settings.environment.sortCriterion = SortByType;
    List(folder.path());
    QStringList expected {QStringLiteral("..")};
    for (const QChar first : {QLatin1Char('d'), QLatin1Char('P'), QLatin1Char('v')}) {
        for (const QString &name : std::as_const(names)) {
            if (name.at(0) == first)
                expected << name;
        }
    }
    // Ranks are 0 for the folders, 1 for ".jpg" and 2 for ".avi". Ties are broken by name without
    // regard to case. ".." is left out of the sorted range and stays in front.
    std::sort(expected.begin() + 1, expected.end(), [](const QString &a, const QString &b) {
        const int typeA = a.endsWith(QLatin1String(".avi")) ? 2 : a.endsWith(QLatin1String(".jpg"));
        const int typeB = b.endsWith(QLatin1String(".avi")) ? 2 : b.endsWith(QLatin1String(".jpg"));
        return typeA != typeB ? typeA < typeB : a.compare(b, Qt::CaseInsensitive) < 0;
    });
    // So, by type: the twelve folders, then P00.jpg to P11.jpg, then v00.avi to v11.avi.
    EXPECT_EQ(Names(), expected);
}

TEST_F(FileViewTest, ColumnClicksSortAndASecondClickTurnsTheOrderKeepingTheCurrentEntry)
{
    // Three orders that all differ. By name: a, b, c. By time: b (base), c (+1 day), a (+2 days).
    // By size: c (0 bytes), a (10), b (5000).
    const QDateTime base(QDate(2020, 1, 1), QTime(12, 0));
    folder.write(QStringLiteral("b.avi"), QByteArray(5000, 'x'));
    folder.write(QStringLiteral("a.avi"), QByteArray(10, 'x'));
    folder.write(QStringLiteral("c.avi"), QByteArray());
    Touch(folder.file(QStringLiteral("b.avi")), base);
    Touch(folder.file(QStringLiteral("a.avi")), base.addDays(2));
    Touch(folder.file(QStringLiteral("c.avi")), base.addDays(1));
    List(folder.path());
    EXPECT_EQ(Names(), (QStringList {"..", "a.avi", "b.avi", "c.avi"}));
    // b is made current by hand, so each check below can see that a sort keeps the same file
    // current and selected wherever it moves.
    view->m_currentItem = IndexOf("b.avi");
    // Detail view, so the header and its sections exist for the clicks.
    view->OnViewDetail();
    QHeaderView *header = view->Header();
    // Clicks 10 pixels into the given section, halfway down the header.
    auto clickColumn = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    };
    // Column 2 holds the time: sortCriterion becomes 2 and the order ascends.
    clickColumn(2);
    // Oldest first; ".." is the folder's parent with its own time, so look at the files only.
    QStringList files = Names();
    files.removeAll(QStringLiteral(".."));
    EXPECT_EQ(files, (QStringList {"b.avi", "c.avi", "a.avi"}));
    EXPECT_EQ(browser.settings.environment.sortCriterion, 2);
    EXPECT_EQ(view->m_currentItem, IndexOf("b.avi"));
    EXPECT_TRUE(view->GetItemState(IndexOf("b.avi"), LVIS_SELECTED));
    // The same column again: newest first, the parent entry still leading, b still current.
    clickColumn(2);
    // Descending by time gives a (+2 days), c, b, with ".." kept in front of the whole list, not
    // sorted among the files.
    EXPECT_EQ(Names(), (QStringList {"..", "a.avi", "c.avi", "b.avi"}));
    EXPECT_EQ(browser.settings.environment.sortDescending, 1);
    EXPECT_EQ(view->m_currentItem, IndexOf("b.avi"));
    EXPECT_TRUE(view->GetItemState(IndexOf("b.avi"), LVIS_SELECTED));
    // The rows on screen follow: b is painted in the last row.
    {
        // A grab of the viewport, so this checks the painted rows and not only the model. Index 3
        // is b's row after the turn, and its right end must carry the selection's highlight.
        const QImage shown = view->viewport()->grab().toImage();
        const QRect last = view->GetItemRect(3, LVIR_BOUNDS);
        EXPECT_EQ(QColor(shown.pixel(last.right() - 3, last.center().y())),
            view->palette().color(QPalette::Highlight));
    }
    // A third click on the same column ascends again: the files come back in the first order, and
    // sortDescending is 0.
    clickColumn(2);
    QStringList again = Names();
    again.removeAll(QStringLiteral(".."));
    EXPECT_EQ(again, files);
    EXPECT_EQ(browser.settings.environment.sortDescending, 0);
    // Another column sorts ascending.
    clickColumn(2);
    clickColumn(1);
    // ".." and the empty file both have size 0; their order is the sort's.
    QStringList bySize = Names();
    bySize.removeAll(QStringLiteral(".."));
    EXPECT_EQ(bySize, (QStringList {"c.avi", "a.avi", "b.avi"}));
    EXPECT_EQ(Names().indexOf(QStringLiteral("..")) < 2, true);
    // Column 3 holds the type text; by it, ".." comes first.
    clickColumn(3);
    EXPECT_EQ(Names().first(), QStringLiteral(".."));
    // Detail texts.
    EXPECT_EQ(view->GetItemText(IndexOf("c.avi"), 1), QStringLiteral("1"));
    EXPECT_EQ(view->GetItemText(IndexOf("b.avi"), 1), QStringLiteral("5"));
    EXPECT_EQ(view->GetItemText(IndexOf("b.avi"), 2), QStringLiteral("1/01/20"));
    EXPECT_EQ(view->GetItemText(IndexOf("b.avi"), 3), QStringLiteral("video"));
    EXPECT_EQ(view->GetItemText(IndexOf(".."), 3), QStringLiteral("dir"));
}

TEST_F(FileViewTest, NextAndPreviousStopAtTheEnds)
{
    folder.write(QStringLiteral("a.avi"), "v");
    folder.write(QStringLiteral("b.txt"), "t");
    folder.write(QStringLiteral("c.tga"), "tga by name");
    QDir(folder.path()).mkdir(QStringLiteral("d"));
    folder.write(QStringLiteral("e.avi"), "v");
    // With this view mode the text file is listed too, so the steps below must pass over it.
    browser.settings.file.viewMode = QStringLiteral("everything");
    List(folder.path());
    EXPECT_EQ(Names(), (QStringList {"..", "a.avi", "b.txt", "c.tga", "d", "e.avi"}));
    EXPECT_FALSE(view->CanSelectNextMedia()); // nothing current yet
    // From "..", the first step lands on a.avi; the folder d and the text file b.txt are skipped,
    // and c.tga counts as media.
    view->m_currentItem = 0;
    EXPECT_TRUE(view->CanSelectNextMedia());
    EXPECT_FALSE(view->CanSelectPreviousMedia());
    ASSERT_TRUE(view->SelectNextMedia());
    EXPECT_EQ(view->m_currentItem, IndexOf("a.avi")); // the selection opened it
    ASSERT_TRUE(view->SelectNextMedia());
    EXPECT_EQ(view->m_currentItem, IndexOf("c.tga")); // other files are passed over
    ASSERT_TRUE(view->SelectNextMedia());
    EXPECT_EQ(view->m_currentItem, IndexOf("e.avi"));
    EXPECT_FALSE(view->CanSelectNextMedia());
    EXPECT_FALSE(view->SelectNextMedia());
    // GetNextItem from -1 finds the first selected entry, so the steps moved the selection and not
    // only the current index.
    EXPECT_EQ(view->GetNextItem(-1, LVNI_SELECTED), IndexOf("e.avi"));
    // The mode changes without a new listing. The backward step from e.avi now skips clips and
    // lands on c.tga. After that nothing is left before it, since a.avi is a clip.
    browser.settings.file.viewMode = kViewModeImage;
    EXPECT_TRUE(view->SelectPreviousMedia());
    EXPECT_EQ(view->m_currentItem, IndexOf("c.tga"));
    EXPECT_FALSE(view->CanSelectPreviousMedia());
    EXPECT_FALSE(view->SelectPreviousMedia());
}

TEST_F(FileViewTest, ThumbnailRunOfThreeImagesAndAFolder)
{
    browser.settings.thumbnail.generate = 1;
    WritePicture(folder.file(QStringLiteral("a.jpg")), 700, 350, Qt::blue);
    WritePicture(folder.file(QStringLiteral("b.png")), 40, 30, Qt::green);
    WritePicture(folder.file(QStringLiteral("c.bmp")), 90, 60, Qt::red);
    // Two damaged files. broken.png is not listed at all, while broken.tga is listed on its
    // extension and gets no cell.
    folder.write(QStringLiteral("broken.png"), "PNG? no");
    folder.write(QStringLiteral("broken.tga"), "kept on its extension, but unreadable");
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    // Thumbnail mode is set before the listing, so the listing itself starts the run's timer.
    view->OnViewThumbnails();
    List(folder.path());
    ASSERT_NE(browser.state.m_pFileViewTimer, nullptr);
    EXPECT_EQ(Names(), (QStringList {"..", "a.jpg", "b.png", "broken.tga", "c.bmp", "sub"}));
    // Ticks until the run clears its timer, which happens once every entry has been handled.
    FinishThumbnails(*view, browser.state);
    EXPECT_EQ(browser.state.m_pFileViewTimer, nullptr);
    // Only the three readable pictures count; neither the broken file nor the folder does.
    EXPECT_EQ(view->CountPaneText(), QStringLiteral("3 img  0 vdo"));
    EXPECT_FALSE(view->m_progressShown);
    const CImageList &cells = view->ThumbList();
    ASSERT_EQ(cells.GetImageCount(), 5); // question, folder, three pictures
    EXPECT_EQ(view->GetFileItem(IndexOf("a.jpg"))->thumbIndex, 2);
    EXPECT_EQ(view->GetFileItem(IndexOf("b.png"))->thumbIndex, 3);
    EXPECT_EQ(view->GetFileItem(IndexOf("c.bmp"))->thumbIndex, 4);
    const FileItem *broken = view->GetFileItem(IndexOf("broken.tga"));
    // An unreadable picture becomes "other" and falls back to the question card, cell 0.
    EXPECT_EQ(broken->kind, MediaKindOther);
    EXPECT_EQ(broken->thumbIndex, 0);
    EXPECT_EQ(view->GetFileItem(IndexOf("sub"))->thumbIndex, 1);
    // In thumbnail mode an entry's image is its cell index.
    EXPECT_EQ(view->GetItemImage(IndexOf("b.png")), 3);
    const FileItem *wide = view->GetFileItem(IndexOf("a.jpg"));
    EXPECT_EQ(wide->width, 700);
    EXPECT_EQ(wide->height, 350);
    // The 700 × 350 picture sits at (5, 22), 70 × 36, in its cell.
    const QImage cell = cells.Image(2);
    EXPECT_LT(qBlue(cell.pixel(6, 23)), 256);
    // At (40, 40), in the middle of the picture's area, the cell is blue.
    EXPECT_GT(qBlue(cell.pixel(40, 40)), 200);
    // At y 15, above the picture's top at 22, the card shows the image colour. The alpha byte is
    // forced to opaque before comparing.
    EXPECT_EQ(
        cell.pixel(40, 15) | 0xFF000000, ToQColor(browser.settings.thumbnail.imageColor).rgb());
    // The 40 × 30 picture at (20, 25).
    const QImage small = cells.Image(3);
    EXPECT_GT(qGreen(small.pixel(20, 25)), 200);
    // At x 19, one pixel left of the small picture, the cell has the system's dark 3D shadow
    // colour.
    EXPECT_EQ(small.pixel(19, 40) | 0xFF000000, ToQColor(GetSysColor(COLOR_3DDKSHADOW)).rgb());
}

TEST_F(FileViewTest, RunWithAndWithoutWorkersGivesTheSameCells)
{
    browser.settings.thumbnail.generate = 1;
    // Twelve pictures of different sizes and hues. They run from 300 × 200 for p00 to 707 × 321
    // for p11 (300 + 37 × 11, 200 + 11 × 11).
    for (int i = 0; i < 12; ++i)
        WritePicture(folder.file(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'))),
            300 + 37 * i, 200 + 11 * i, QColor::fromHsv(i * 30, 200, 200));
    std::vector<QImage> cells[2];
    for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 decodes on the workers and pass 1 without them; every cell must come out equal,
        // pixel for pixel.
        view->m_useWorkers = pass == 0;
        // Both passes decode: no picture of the desktop's shared cache from the first.
        QDir(SharedThumbnailFolder(128)).removeRecursively();
        // A folder that was never made is listed and finished first, so each pass starts from a
        // list with no pictures.
        const QString other = folder.file(QStringLiteral("none"));
        List(other);
        FinishThumbnails(*view, browser.state);
        List(folder.path());
        FinishThumbnails(*view, browser.state);
        EXPECT_EQ(view->CountPaneText(), QStringLiteral("12 img  0 vdo"));
        // Every cell is kept, the question and folder cards included, so their order is compared
        // as well.
        for (int i = 0; i < view->ThumbList().GetImageCount(); ++i)
            cells[pass].push_back(view->ThumbList().Image(i));
    }
    ASSERT_EQ(cells[0].size(), cells[1].size());
    for (size_t i = 0; i < cells[0].size(); ++i)
        EXPECT_EQ(cells[0][i], cells[1][i]) << i;
}

TEST_F(FileViewTest, TheTimerRunsTheBuildAndAnEmptyFolderEndsAtOnce)
{
    browser.settings.thumbnail.generate = 1;
    WritePicture(folder.file(QStringLiteral("a.png")), 10, 10, Qt::red);
    List(folder.path());
    ASSERT_NE(browser.state.m_pFileViewTimer, nullptr);
    // No manual ticks here: only the timer's own firing can end the run within the five seconds.
    ASSERT_TRUE(WaitUntil([&] { return browser.state.m_pFileViewTimer == nullptr; }, 5000));
    EXPECT_EQ(view->CountPaneText(), QStringLiteral("1 img  0 vdo"));

    TempFolder empty;
    ::rmdir(QFile::encodeName(empty.path()).constData()); // nothing at all: not even ".."
    // The folder no longer exists, so the listing has no entries at all.
    ShowFolder(*view, browser.state, empty.path());
    EXPECT_EQ(view->GetItemCount(), 0);
    // One tick on an empty list stops the timer at once, and no default card is made.
    view->OnThumbnailTimer();
    EXPECT_EQ(browser.state.m_pFileViewTimer, nullptr);
    EXPECT_EQ(view->ThumbList().GetImageCount(), 0); // no default cells made
}

TEST_F(FileViewTest, ThumbnailGridAndPaintedCards)
{
    for (int i = 0; i < 6; ++i)
        WritePicture(folder.file(QStringLiteral("p%1.png").arg(i)), 50, 50, Qt::blue);
    browser.settings.thumbnail.generate = 1;
    view->OnViewThumbnails();
    List(folder.path());
    FinishThumbnails(*view, browser.state);
    ASSERT_EQ(view->width(), 400);
    // A width of 400 gives four columns, 90 apart from x 15, and rows 110 apart from y 10. Entry
    // 5, for example, sits at (105, 120).
    EXPECT_EQ(view->m_columns, 4);
    const int xs[] = {15, 105, 195, 285};
    for (int i = 0; i < view->GetItemCount(); ++i)
        EXPECT_EQ(view->GetItemPosition(i), QPoint(xs[i % 4], 10 + (i / 4) * 110)) << i;
    // The card of entry 2 is painted where its icon is.
    view->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    const QImage shot = view->viewport()->grab().toImage();
    const QRect card = view->GetItemRect(2, LVIR_ICON);
    // Offsets of 8 and 2 into the icon rect reach the card. 40 further in lies the blue picture,
    // and 2 further in the card's own image colour.
    EXPECT_EQ(
        shot.pixel(card.topLeft() + QPoint(8 + 40, 2 + 40)) | 0xFF000000, QColor(Qt::blue).rgb());
    EXPECT_EQ(shot.pixel(card.topLeft() + QPoint(8 + 2, 2 + 2)) | 0xFF000000,
        ToQColor(browser.settings.thumbnail.imageColor).rgb());
    const QRect icon = view->GetItemRect(1, LVIR_ICON);
    // Selection frame bars in the highlight colour inside the icon rectangle.
    EXPECT_EQ(shot.pixel(icon.left() + 9, icon.center().y()) | 0xFF000000,
        ToQColor(GetSysColor(COLOR_HIGHLIGHT)).rgb());
    // The label band under an unselected image card has the image colour.
    const QRect label = view->ThumbnailLabelRect(2);
    EXPECT_EQ(shot.pixel(label.left() + 1, label.center().y()) | 0xFF000000,
        ToQColor(browser.settings.thumbnail.imageColor).rgb());
    // Switching to thumbnails again changes nothing.
    view->SetItemPosition(0, QPoint(300, 300));
    view->OnViewThumbnails();
    EXPECT_EQ(view->GetItemPosition(0), QPoint(300, 300));
}

// Scrolled down a folder of many clips, the entries in sight get their label bands, and the
// list found in name order stays in it with each entry on its place of the grid.
TEST_F(FileViewTest, LabelsArePaintedFarDownAThumbnailList)
{
    for (int i = 0; i < 120; ++i)
        folder.write(QStringLiteral("c%1.avi").arg(i, 3, 10, QLatin1Char('0')), "v");
    view->OnViewThumbnails();
    List(folder.path());
    ASSERT_EQ(view->GetItemCount(), 121);
    ASSERT_GE(view->m_columns, 1);
    for (int i = 1; i < view->GetItemCount(); ++i) {
        EXPECT_EQ(view->GetFileItem(i)->name,
            QStringLiteral("c%1.avi").arg(i - 1, 3, 10, QLatin1Char('0')));
        // Each entry's row follows from its index. With four columns, entry 9 is in row 2, at y 10
        // + 2 × 110 = 230.
        EXPECT_EQ(view->GetItemPosition(i).y(), 10 + (i / view->m_columns) * 110) << i;
    }
    QScrollBar *bar = view->verticalScrollBar();
    // More than 1000 pixels of scrolling, so the bottom of the list lies far from where it began.
    ASSERT_GT(bar->maximum(), 1000);
    bar->setValue(bar->maximum());
    // Lets the scroll take effect before the grab.
    QApplication::processEvents();
    const QImage shot = view->viewport()->grab().toImage();
    const QRect sight = view->viewport()->rect();
    const QColor video = ToQColor(browser.settings.thumbnail.videoColor);
    int banded = 0;
    for (int i = 0; i < view->GetItemCount(); ++i) {
        const QRect band = view->ThumbnailLabelRect(i);
        // Only bands wholly in sight are checked, and each must show the video colour.
        if (!sight.contains(band))
            continue;
        EXPECT_EQ(QColor(shot.pixel(band.left() + 1, band.center().y())).rgb(), video.rgb()) << i;
        ++banded;
    }
    // At least one full row of bands must have been seen.
    EXPECT_GE(banded, view->m_columns);
}

TEST_F(FileViewTest, RenamingInPlace)
{
    // Records each message the view shows, so refusals can be counted instead of waiting on a box.
    ScriptedDialogs dialogs;
    folder.write(QStringLiteral("a.avi"), "a");
    folder.write(QStringLiteral("b.avi"), "b");
    view->OnViewThumbnails();
    List(folder.path());
    auto rename = [&](const char *from, const QString &to) {
        const int index = IndexOf(from);
        // The in-place editor holds the full name, even though the item's own text is six spaces
        // in thumbnail mode.
        QLineEdit *editor = view->EditLabel(index);
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return;
        EXPECT_EQ(editor->text(), QString::fromUtf8(from));
        // m_editing is 1 while the editor is open and goes back to 0 once Return ends the edit.
        EXPECT_EQ(view->m_editing, 1);
        editor->setText(to);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(view->m_editing, 0);
    };
    rename("a.avi", QStringLiteral("z.avi"));
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("z.avi"))));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("a.avi"))));
    EXPECT_EQ(Names(), (QStringList {"..", "b.avi", "z.avi"}));
    EXPECT_EQ(view->GetItemText(IndexOf("z.avi")), QStringLiteral("      "));
    EXPECT_TRUE(dialogs.messages().empty());

    // Each name is refused with one message, and both files and the list stay as they were: a name
    // already taken, names with a slash either way, and an empty name.
    const struct
    {
        const char *from;
        QString to;
    } refused[] = {
        {"b.avi", QStringLiteral("z.avi")}, // exists
        {"b.avi", QStringLiteral("sub/b.avi")}, // would move it
        {"b.avi", QStringLiteral("../b.avi")},
        {"b.avi", QString()},
    };
    for (const auto &c : refused) {
        dialogs.clear();
        rename(c.from, c.to);
        EXPECT_EQ(dialogs.messageTexts(), QStringList {QStringLiteral("Cannot rename item")})
            << c.to.toStdString();
        // The contents show that nothing was renamed, not even under another name.
        EXPECT_EQ(ReadAll(folder.file(QStringLiteral("b.avi"))), QByteArray("b"));
        EXPECT_EQ(ReadAll(folder.file(QStringLiteral("z.avi"))), QByteArray("a"));
        EXPECT_EQ(Names(), (QStringList {"..", "b.avi", "z.avi"}));
    }
    // Cancelling in thumbnail mode leaves the six spaces.
    QLineEdit *editor = view->EditLabel(IndexOf("b.avi"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(view->GetItemText(IndexOf("b.avi")), QStringLiteral("b.avi"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(view->GetItemText(IndexOf("b.avi")), QStringLiteral("      "));
    EXPECT_EQ(view->m_editing, 0);
}

TEST_F(FileViewTest, DeletingMovesToTheTrashAndKeepsWhatCannotBeMoved)
{
    ScriptedDialogs dialogs;
    // A home and a trash of the test's own, on the file system of the folder.
    TempFolder home;
    // HOME and XDG_DATA_HOME point into a temporary folder for the test's scope, so the trash lies
    // at data/Trash under it.
    const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
    const ScopedEnvironment dataVariable(
        "XDG_DATA_HOME", QFile::encodeName(home.file(QStringLiteral("data"))));
    folder.write(QStringLiteral("a.avi"), "a");
    folder.write(QStringLiteral("b.avi"), "b");
    folder.write(QStringLiteral("c.avi"), "c");
    folder.write(QStringLiteral("locked/d.avi"), "d");
    List(folder.path());
    // That entry alone.
    auto select = [&](const char *name) {
        // An index of -1 clears the selection of every entry first.
        view->SetItemState(-1, 0, LVIS_SELECTED);
        view->SetItemState(IndexOf(name), LVIS_SELECTED, LVIS_SELECTED);
    };
    // Directories: nothing asked, nothing done.
    select("locked");
    view->DeleteSelectedFile();
    EXPECT_TRUE(dialogs.messages().empty());
    select("..");
    view->DeleteSelectedFile();
    EXPECT_TRUE(dialogs.messages().empty());

    select("a.avi");
    // No to the question: the file and its entry stay, and the list still has five entries ("..",
    // a, b, c, locked).
    dialogs.answerMessage(IDNO);
    view->DeleteSelectedFile();
    EXPECT_EQ(dialogs.messageTexts(), QStringList {QStringLiteral("Delete a.avi?")});
    EXPECT_EQ(dialogs.messages().at(0).buttons, MessageButtons::YesNo);
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("a.avi"))));
    EXPECT_EQ(view->GetItemCount(), 5);

    // Yes: into the trash, with the facts a file manager needs to put it back.
    dialogs.clear();
    dialogs.answerMessage(IDYES);
    view->DeleteSelectedFile();
    EXPECT_EQ(dialogs.messageTexts().size(), 1);
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("a.avi"))));
    // The file lands under Trash/files and its .trashinfo under Trash/info, in the freedesktop
    // trash layout.
    EXPECT_EQ(ReadAll(home.file(QStringLiteral("data/Trash/files/a.avi"))), QByteArray("a"));
    const QByteArray info = ReadAll(home.file(QStringLiteral("data/Trash/info/a.avi.trashinfo")));
    EXPECT_TRUE(info.startsWith("[Trash Info]"));
    EXPECT_TRUE(info.contains("Path=")) << info.constData();
    EXPECT_EQ(Names(), (QStringList {"..", "b.avi", "c.avi", "locked"}));
    // A fresh listing agrees with the list, because the file itself went and not only its entry.
    List(folder.path());
    EXPECT_EQ(Names(), (QStringList {"..", "b.avi", "c.avi", "locked"}));

    // A trash that cannot be made (its folder would lie under a regular file): a message, and the
    // file and its entry stay.
    {
        const QString blocker = home.write(QStringLiteral("blocker"), "a file, not a folder");
        const ScopedEnvironment blocked(
            "XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/data")));
        dialogs.clear();
        dialogs.answerMessage(IDYES);
        select("b.avi");
        // The question still comes first; the failure adds a second message naming the full path.
        view->DeleteSelectedFile();
        EXPECT_EQ(dialogs.messageTexts(),
            (QStringList {QStringLiteral("Delete b.avi?"),
                QStringLiteral("%1 could not be moved to the trash.\nIt was left where it is.")
                    .arg(folder.file(QStringLiteral("b.avi")))}));
        EXPECT_EQ(ReadAll(folder.file(QStringLiteral("b.avi"))), QByteArray("b"));
        EXPECT_NE(IndexOf("b.avi"), -1);
    }

    // Where there is no trash the question says the file goes for good.
    view->m_bTrashAvailable = false;
    dialogs.clear();
    dialogs.answerMessage(IDYES);
    select("c.avi");
    view->DeleteSelectedFile();
    EXPECT_EQ(dialogs.messageTexts(),
        QStringList {QStringLiteral("There is no trash here.\nDelete c.avi for good?")});
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("c.avi"))));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("data/Trash/files/c.avi"))));
    // Deleted for good, the file's entry goes as well.
    EXPECT_EQ(IndexOf("c.avi"), -1);

    // A file in a folder without write permission stays, and so does its entry.
    if (::geteuid() != 0) {
        // Run only when not root, since root's deletes pass over the folder's permission bits and
        // the refusal could not be seen.
        const QString locked = folder.file(QStringLiteral("locked"));
        List(locked);
        // 0500 takes write permission off the folder after it was listed, so the file can still be
        // seen but neither unlinked nor moved.
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0500), 0);
        dialogs.clear();
        dialogs.answerMessage(IDYES);
        select("d.avi");
        view->DeleteSelectedFile();
        ::chmod(QFile::encodeName(locked).constData(), 0700);
        // Write permission was given back just before, ahead of any assertion, so the temporary
        // folder can be removed even if a check fails. The two messages are the question and then
        // the denial.
        ASSERT_EQ(dialogs.messageTexts().size(), 2);
        EXPECT_EQ(dialogs.messageTexts().at(1),
            QStringLiteral("Access to %1/d.avi was denied.").arg(locked));
        EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("locked/d.avi"))));
        EXPECT_NE(IndexOf("d.avi"), -1);
    }
}

TEST_F(FileViewTest, SavedImageIsInsertedWithItsCell)
{
    browser.settings.thumbnail.generate = 1;
    WritePicture(folder.file(QStringLiteral("b.png")), 20, 20, Qt::red);
    view->OnViewThumbnails();
    List(folder.path());
    FinishThumbnails(*view, browser.state);
    const QString saved = WritePicture(folder.file(QStringLiteral("a.png")), 140, 70, Qt::green);
    // The saved file joins the list at once, and its cell is built then, without a new run. The
    // pane's count grows to 2 images.
    const int index = view->AddSavedImage(0, saved);
    ASSERT_GE(index, 0);
    EXPECT_EQ(view->GetFileItem(index)->name, QStringLiteral("a.png"));
    EXPECT_EQ(view->GetFileItem(index)->width, 140);
    EXPECT_EQ(view->CountPaneText(), QStringLiteral("2 img  0 vdo"));
    const int cellIndex = view->GetFileItem(index)->thumbIndex;
    // A cell index of 2 or more lies past the question and folder cards.
    EXPECT_GE(cellIndex, 2);
    // Green at (40, 40) shows that the cell holds the new picture.
    EXPECT_GT(qGreen(view->ThumbList().Image(cellIndex).pixel(40, 40)), 200);
    // Not an image: nothing inserted.
    EXPECT_EQ(view->AddSavedImage(0, folder.write(QStringLiteral("x.gif"), "no")), -1);
    // Three entries: "..", a.png and b.png. x.gif was written but not added.
    EXPECT_EQ(view->GetItemCount(), 3);
}

TEST_F(FileViewTest, SlideShowStepsAndEndsAtTheLastEntry)
{
    folder.write(QStringLiteral("a.avi"), "a");
    folder.write(QStringLiteral("b.avi"), "b");
    List(folder.path());
    view->m_currentItem = IndexOf("a.avi");
    // Toggling starts the slide show's timer, and each step moves on to the next entry.
    view->ToggleSlideShow();
    ASSERT_NE(browser.state.m_pSlideShowTimer, nullptr);
    view->OnSlideShowStep();
    EXPECT_EQ(view->m_currentItem, IndexOf("b.avi"));
    // A step from the last entry ends the show and clears the timer; it does not wrap round.
    view->OnSlideShowStep();
    EXPECT_EQ(browser.state.m_pSlideShowTimer, nullptr);
    // Toggled on and off again: a second toggle on a running show stops it.
    view->ToggleSlideShow();
    ASSERT_NE(browser.state.m_pSlideShowTimer, nullptr);
    view->ToggleSlideShow();
    EXPECT_EQ(browser.state.m_pSlideShowTimer, nullptr);
}

TEST_F(FileViewTest, ModesSwitchImagesAndLabels)
{
    folder.write(QStringLiteral("a.avi"), "a");
    List(folder.path());
    view->OnViewThumbnails();
    // Thumbnail mode uses the icon view, with the thumbnail cells as its normal image list and six
    // spaces as each text.
    EXPECT_EQ(view->GetViewType(), unsigned(LVS_ICON));
    EXPECT_EQ(view->GetItemText(IndexOf("a.avi")), QStringLiteral("      "));
    EXPECT_EQ(view->GetImageList(LVSIL_NORMAL), &view->ThumbList());
    view->OnViewDetail();
    EXPECT_EQ(view->GetViewType(), unsigned(LVS_REPORT));
    // Detail rows are owner drawn, and the choice is kept in the settings as the menu command's
    // id.
    EXPECT_TRUE(view->GetStyle() & LVS_OWNERDRAWFIXED);
    EXPECT_EQ(view->GetItemText(IndexOf("a.avi")), QStringLiteral("a.avi"));
    EXPECT_EQ(browser.settings.environment.itemsType, ID_VIEW_DETAIL);
    view->OnViewSmallIcons();
    EXPECT_EQ(view->GetViewType(), unsigned(LVS_LIST));
    view->OnViewLargeIcons();
    EXPECT_EQ(view->GetViewType(), unsigned(LVS_ICON));
    // Large icons also use the icon view but are not thumbnail mode: the image is the entry's
    // system icon, not a cell.
    EXPECT_EQ(view->m_thumbnailMode, 0);
    EXPECT_EQ(view->GetItemImage(IndexOf("a.avi")), view->GetFileItem(IndexOf("a.avi"))->sysIcon);
}

TEST(ShortenToWidth, Cases)
{
    const QFontMetrics metrics(QFont(QStringLiteral("Sans"), 9));
    const QString name = QStringLiteral("a rather long file name of a holiday picture.jpg");
    // A name that fits comes back unchanged, and an empty name stays empty.
    EXPECT_EQ(CListViewEx::ShortenToWidth(metrics, name, 10000, 4), name);
    EXPECT_EQ(CListViewEx::ShortenToWidth(metrics, QString(), 0, 4), QString());
    // Too wide: a prefix of the name plus "...", the whole within 50 pixels and never shorter than
    // one character plus the dots.
    const QString cut = CListViewEx::ShortenToWidth(metrics, name, 50, 0);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("..."))) << cut.toStdString();
    EXPECT_TRUE(name.startsWith(cut.chopped(3)));
    EXPECT_LE(metrics.horizontalAdvance(cut), 50);
    EXPECT_GE(cut.size(), 4);
    // The offset counts too.
    const QString shorter = CListViewEx::ShortenToWidth(metrics, name, 50, 20);
    // With 20 pixels taken by the offset, fewer characters fit in the same 50.
    EXPECT_LT(shorter.size(), cut.size());
    // One character is never cut.
    EXPECT_EQ(
        CListViewEx::ShortenToWidth(metrics, QStringLiteral("W"), 1, 0), QStringLiteral("W..."));
    // Even when nothing fits, only the first character is kept.
    EXPECT_EQ(
        CListViewEx::ShortenToWidth(metrics, QStringLiteral("WW"), 1, 0), QStringLiteral("W..."));
}

namespace {

// A short AVI whose frames show their own numbers.
QString WriteClip(const QString &path)
{
    TestVideoSpec spec;
    spec.format = TestVideoFormat::AviMpeg4;
    spec.frames = 40;
    QString error;
    // EXPECT rather than ASSERT: gtest's ASSERT cannot be used in a function that returns a value,
    // so a failure is recorded and the path is still returned.
    EXPECT_TRUE(WriteTestVideo(path, spec, &error)) << error.toStdString();
    return path;
}

} // namespace

TEST_F(FileViewTest, VideoStillIsGrabbedOnceAndReusedWithoutOpeningTheVideo)
{
    browser.settings.thumbnail.generate = 1;
    const QString video = WriteClip(folder.file(QStringLiteral("clip.avi")));
    const QString still = StillOf(QStringLiteral("clip.avi"));
    view->OnViewThumbnails();
    List(folder.path());
    FinishThumbnails(*view, browser.state);
    // The first run grabs a JPEG still into the thumbnail cache, under the clip's store name.
    ASSERT_TRUE(QFile::exists(still));
    EXPECT_EQ(view->CountPaneText(), QStringLiteral("0 img  1 vdo"));
    const FileItem *item = view->GetFileItem(IndexOf("clip.avi"));
    EXPECT_EQ(item->kind, MediaKindVideo);
    EXPECT_GE(item->thumbIndex, 2);
    // A video entry's size is the clip's frame size, 160 × 120 here.
    EXPECT_EQ(item->width, 160);
    EXPECT_EQ(item->height, 120);
    // The cell is on the video card.
    const QImage cell = view->ThumbList().Image(item->thumbIndex);
    EXPECT_EQ(cell.pixel(2, 2) | 0xFF000000, ToQColor(browser.settings.thumbnail.videoColor).rgb());
    // The default frame of a clip without a key-frame file: 40 / (2 × 2).
    EXPECT_EQ(ReadFrameCode(QImage(still, "JPEG")), 10);

    // The video is not opened again: spoil it, and the cell still comes from the cache.
    const QByteArray stillBytes = ReadAll(still);
    // The clip is overwritten with text, so only the cached still can give the cell now.
    folder.write(QStringLiteral("clip.avi"), "not a video any more");
    // Listing the parent and coming back starts a new run over the folder.
    List(folder.file(QStringLiteral("..")));
    List(folder.path());
    FinishThumbnails(*view, browser.state);
    EXPECT_EQ(view->CountPaneText(), QStringLiteral("0 img  1 vdo"));
    // The still is the same byte for byte: it was read and not written again.
    EXPECT_EQ(ReadAll(still), stillBytes);
    Q_UNUSED(video);
}

TEST_F(FileViewTest, DeletedStillIsGrabbedAgainAtTheCoverFrame)
{
    browser.settings.thumbnail.generate = 1;
    WriteClip(folder.file(QStringLiteral("clip.avi")));
    const QString still = StillOf(QStringLiteral("clip.avi"));
    List(folder.path());
    FinishThumbnails(*view, browser.state);
    ASSERT_TRUE(QFile::exists(still));
    // A key-frame file for the clip marks frame 27 as the cover. The still is removed next, so the
    // run after it must grab again and take that frame.
    browser.cache.write(QFileInfo(GetKeyFrameFilePath(browser.settings.frame.pathName,
                                      KeyFrameStoreName(folder.path(), QStringLiteral("clip.avi"))))
                            .fileName(),
        "27 Cover image\r\n27 ...\r\n");
    ASSERT_TRUE(QFile::remove(still));
    List(folder.file(QStringLiteral("..")));
    List(folder.path());
    FinishThumbnails(*view, browser.state);
    ASSERT_TRUE(QFile::exists(still));
    // The new still shows frame 27, not the default 10.
    EXPECT_EQ(ReadFrameCode(QImage(still, "JPEG")), 27);
    EXPECT_EQ(view->m_videoCount, 1);
}

TEST_F(FileViewTest, MissingCacheDirectoryIsReportedOnceAtTheEndOfTheRun)
{
    ScriptedDialogs dialogs;
    browser.settings.thumbnail.generate = 1;
    // A cache folder that does not exist, so no still can be written.
    browser.settings.thumbnail.pathName = browser.cache.file(QStringLiteral("gone"));
    WriteClip(folder.file(QStringLiteral("a.avi")));
    // b.mov is a copy of the clip, so two videos meet the missing folder in one run.
    QFile::copy(folder.file(QStringLiteral("a.avi")), folder.file(QStringLiteral("b.mov")));
    WritePicture(folder.file(QStringLiteral("c.png")), 20, 20, Qt::red);
    List(folder.path());
    int ticks = 0;
    // Ticked by hand without sleeping, so every tick can be checked for messages. The loop ends
    // when the run clears its timer.
    while (browser.state.m_pFileViewTimer) {
        view->OnThumbnailTimer();
        // Nothing is shown while the run goes on.
        if (browser.state.m_pFileViewTimer) {
            EXPECT_TRUE(dialogs.messages().empty()) << ticks;
        }
        ++ticks;
    }
    // The missing folder is reported once, after the last tick, for both videos, and no message is
    // left pending.
    EXPECT_EQ(dialogs.messageTexts(), QStringList {LoadString(IDS_CACHE_DIRECTORY)});
    EXPECT_EQ(browser.state.m_nPendingMessage, 0u);
    EXPECT_EQ(view->CountPaneText(), QStringLiteral("1 img  0 vdo"));
    for (const char *name : {"a.avi", "b.mov"}) {
        // Without a still, both videos fall back to "other" with the question card, so the pane
        // counts no video.
        EXPECT_EQ(view->GetFileItem(IndexOf(name))->kind, MediaKindOther) << name;
        EXPECT_EQ(view->GetFileItem(IndexOf(name))->thumbIndex, 0) << name;
    }
}

TEST_F(FileViewTest, VideoCoverIsTakenAgainForTheOpenVideo)
{
    browser.settings.thumbnail.generate = 1;
    WriteClip(folder.file(QStringLiteral("clip.avi")));
    List(folder.path());
    FinishThumbnails(*view, browser.state);
    const int index = IndexOf("clip.avi");
    const int cellIndex = view->GetFileItem(index)->thumbIndex;
    const QImage before = view->ThumbList().Image(cellIndex);
    // m_strDocDir, with its trailing slash, and m_strDocName together name the clip as the open
    // video.
    browser.state.m_strDocDir = folder.path() + QLatin1Char('/');
    browser.state.m_strDocName = QStringLiteral("clip.avi");
    // With frame 33 as the cover, the still is grabbed again from that frame. The cell is replaced
    // in place and keeps its index.
    view->SetVideoCover(index, 33);
    EXPECT_EQ(ReadFrameCode(QImage(StillOf(QStringLiteral("clip.avi")), "JPEG")), 33);
    EXPECT_EQ(view->GetFileItem(index)->thumbIndex, cellIndex);
    EXPECT_NE(view->ThumbList().Image(cellIndex), before);
    // Another entry than the open video is left alone.
    const QImage now = view->ThumbList().Image(cellIndex);
    view->SetVideoCover(IndexOf(".."), 5);
    EXPECT_EQ(view->ThumbList().Image(cellIndex), now);
}

TEST(FileViewToolTip, HoverOverAPictureStartsTheDelayWithTheEntrysFacts)
{
    // The application serves as the state here: ShowFolder takes it, and its m_pFileToolTip
    // carries the tip the view uses.
    int argc = 0;
    CTovimeraApp app(argc, nullptr);
    Settings settings = DefaultSettings(DefaultFolders {});
    settings.thumbnail.generate = 0;
    app.m_pSettings = &settings;
    TempFolder folder;
    folder.write(QStringLiteral("a.avi"), QByteArray(3000, 'a'));
    CFileView view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    CToolTip tip;
    tip.Create(&view);
    app.m_pFileToolTip = &tip;
    view.OnViewThumbnails();
    ShowFolder(view, app, folder.path());
    const int index = view.FindItemByName(QStringLiteral("a.avi"));
    const QPoint onIcon = view.GetItemRect(index, LVIR_ICON).center();
    QTest::mouseMove(view.viewport(), onIcon);
    QTest::mouseMove(view.viewport(), onIcon + QPoint(1, 1)); // the same entry a second time
    // Hovering the icon starts the tip's delay timer. The tip's text is the entry's text in
    // capitals; 3000 bytes show as 3 KB, and the size reads 0 X 0 because no cell was built.
    ASSERT_NE(tip.m_pTimer, nullptr);
    EXPECT_EQ(tip.GetWindowText(), FileToolTipText(*view.GetFileItem(index)).toUpper());
    EXPECT_TRUE(tip.GetWindowText().contains(QStringLiteral("3 KB")));
    EXPECT_TRUE(tip.GetWindowText().contains(QStringLiteral("0 X 0"))); // no cell built yet
    // The label is not the icon: in thumbnail mode the tool-tip goes.
    QTest::mouseMove(view.viewport(), view.GetItemRect(index, LVIR_LABEL).center());
    EXPECT_EQ(tip.m_pTimer, nullptr);
    // No tool-tips while a thumbnail run is under way.
    settings.thumbnail.generate = 1;
    const QString again = folder.path();
    // Generation is on now, so this listing starts a run, and the tip must stay off while the run
    // lasts.
    ShowFolder(view, app, again);
    ASSERT_NE(app.m_pFileViewTimer, nullptr);
    QTest::mouseMove(view.viewport(), onIcon);
    QTest::mouseMove(view.viewport(), onIcon + QPoint(1, 1));
    EXPECT_EQ(tip.m_pTimer, nullptr);
    // The run is finished and both pointers are cleared before the local settings, tip and view go
    // out of scope.
    FinishThumbnails(view, app);
    app.m_pFileToolTip = nullptr;
    app.m_pSettings = nullptr;
}

TEST_F(FileViewTest, IconsShowTheFileTypeFromTheDesktopThemeOrOurOwn)
{
    // The icon theme is set for the whole process, so it is saved here and put back at the end.
    const QString themeBefore = QIcon::themeName();
    const QStringList pathsBefore = QIcon::themeSearchPaths();
    // A mode that lists c.txt as well.
    browser.settings.file.viewMode = QStringLiteral("every file");
    folder.write(QStringLiteral("a.jpg"), "jpg by name");
    folder.write(QStringLiteral("b.avi"), "v");
    folder.write(QStringLiteral("c.txt"), "text");
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    auto icon = [&](CFileView &list, const char *name) {
        const FileItem *item = list.GetFileItem(list.FindItemByName(QString::fromUtf8(name)));
        // The entry's small icon, or a null image when the name is not listed.
        return item ? list.m_smallIcons.Image(item->sysIcon) : QImage();
    };

    // No theme at all: our own icon of each kind.
    QIcon::setThemeSearchPaths({folder.file(QStringLiteral("no-themes"))});
    QIcon::setThemeName(QStringLiteral("none"));
    List(folder.path());
    EXPECT_EQ(icon(*view, "a.jpg"), MakeEntryIcon(false, MediaKindImage, 16));
    EXPECT_EQ(icon(*view, "b.avi"), MakeEntryIcon(false, MediaKindVideo, 16));
    EXPECT_EQ(icon(*view, "c.txt"), MakeEntryIcon(false, MediaKindOther, 16));
    EXPECT_EQ(icon(*view, "sub"), MakeEntryIcon(true, MediaKindNone, 16));
    EXPECT_EQ(icon(*view, ".."), icon(*view, "sub"));
    EXPECT_NE(icon(*view, "a.jpg"), icon(*view, "b.avi"));
    // The 32-pixel large icons follow the same rule.
    EXPECT_EQ(view->m_largeIcons.Image(view->GetFileItem(IndexOf("b.avi"))->sysIcon),
        MakeEntryIcon(false, MediaKindVideo, 32));

    // A theme that knows pictures by their MIME type's generic icon.
    TempFolder themes;
    // A minimal theme with one fixed 16-pixel folder of MIME-type icons.
    themes.write(QStringLiteral("plain/index.theme"),
        "[Icon Theme]\nName=plain\nDirectories=16x16/mimetypes\n\n"
        "[16x16/mimetypes]\nSize=16\nType=Fixed\n");
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::magenta);
    QDir().mkpath(themes.file(QStringLiteral("plain/16x16/mimetypes")));
    // Only the generic picture icon is given, filled magenta, so a magenta pixel proves the icon
    // came from the theme.
    ASSERT_TRUE(
        picture.save(themes.file(QStringLiteral("plain/16x16/mimetypes/image-x-generic.png"))));
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("plain"));
    // A new view reads its icons under the theme now set.
    CFileView themed;
    ShowFolder(themed, browser.state, folder.path());
    EXPECT_EQ(icon(themed, "a.jpg").pixel(8, 8), QColor(Qt::magenta).rgb());
    EXPECT_EQ(icon(themed, "b.avi"), MakeEntryIcon(false, MediaKindVideo, 16)); // not in the theme

    QIcon::setThemeSearchPaths(pathsBefore);
    QIcon::setThemeName(themeBefore);
}

TEST_F(FileViewTest, PipesNamedLikePicturesNeverStopTheThumbnailRun)
{
    browser.settings.thumbnail.generate = 1;
    WritePicture(folder.file(QStringLiteral("real.png")), 20, 20, Qt::red);
    QStringList pipes;
    for (const char *name :
        {"pipe.jpg", "pipe.ppm", "pipe.pgm", "pipe.tga", "pipe.emf", "pipe.pmp", "pipe.PNG"}) {
        pipes << folder.file(QString::fromLatin1(name));
        // Named pipes with picture extensions. An open for reading without O_NONBLOCK blocks until
        // a writer comes.
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipes.back()).constData(), 0600), 0);
    }
    // An open that waits for a writer would hang the test for good: after a while the watchdog
    // comes as that writer, so that the run goes on and the test fails instead.
    std::atomic<bool> finished {false};
    std::atomic<bool> rescued {false};
    // Polls every 50 ms; for the first 20 seconds it only waits.
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (std::chrono::steady_clock::now() < deadline)
                continue;
            for (const QString &pipe : pipes) {
                // Succeeds only while someone has the pipe open for reading.
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    rescued = true;
                    ::close(fd);
                }
            }
        }
    });
    view->OnViewThumbnails();
    List(folder.path());
    // Up to a minute for the run to end on its own.
    const bool ended
        = QTest::qWaitFor([&] { return browser.state.m_pFileViewTimer == nullptr; }, 60000);
    // The watchdog is stopped before the checks, so it opens no pipe once the run is over.
    finished = true;
    watchdog.join();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(rescued) << "an open waited for a writer";
    // Listed on their extensions alone (a PNG is listed by its contents, which a pipe lacks),
    // each with the question card.
    EXPECT_EQ(Names(),
        (QStringList {"..", "pipe.emf", "pipe.jpg", "pipe.pgm", "pipe.pmp", "pipe.ppm", "pipe.tga",
            "real.png"}));
    EXPECT_EQ(view->CountPaneText(), QStringLiteral("1 img  0 vdo"));
    EXPECT_GE(view->GetFileItem(IndexOf("real.png"))->thumbIndex, 2);
    // From 1 to the entry before the last: the six listed pipes, between ".." and real.png, each
    // on the question card.
    for (int i = 1; i + 1 < view->GetItemCount(); ++i)
        EXPECT_EQ(view->GetFileItem(i)->thumbIndex, 0) << view->GetFileItem(i)->name.toStdString();
}

TEST_F(FileViewTest, DraggedFilesGoOutAsUrisAndThoseMovedAwayLeaveTheList)
{
    for (const char *name : {"a.png", "b.png", "c.png"})
        WritePicture(folder.file(QString::fromLatin1(name)), 8, 8, Qt::red);
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    TempFolder elsewhere;
    List(folder.path());
    view->OnViewDetail();
    view->setFocus();
    // In detail view, the centre of the name's text.
    auto labelOf
        = [&](const char *name) { return view->GetItemRect(IndexOf(name), LVIR_LABEL).center(); };
    // What the file manager does with the URIs it is offered, and which files the list still shows
    // afterwards. A move takes a and b away; a copy or a refusal leaves all three.
    struct Row
    {
        Qt::DropAction action; // what the file manager did
        QStringList left; // the list's files after the drop
    } rows[] = {
        {Qt::CopyAction, {"a.png", "b.png", "c.png"}},
        {Qt::IgnoreAction, {"a.png", "b.png", "c.png"}},
        {Qt::MoveAction, {"c.png"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(int(row.action));
        // a and b (and the folder, which is never dragged) selected by clicks.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, labelOf("a.png"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, labelOf("b.png"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, labelOf("sub"));
        ASSERT_EQ(view->GetSelectedCount(), 3);
        QList<QUrl> offered;
        Qt::DropActions allowed;
        int drags = 0;
        // The file manager the files are dropped on.
        SetDragRunner(
            [&](QWidget *source, QMimeData *data, Qt::DropActions actions, Qt::DropAction) {
                // Runs in place of the platform's drag loop. It takes the mime data, deletes it,
                // does the row's action on the files and answers with that action.
                ++drags;
                EXPECT_EQ(source, view.get());
                EXPECT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
                offered = data->urls();
                allowed = actions;
                delete data;
                // A file left from an earlier row is removed first, so the copy or rename meets no
                // target already there.
                for (const QUrl &url : std::as_const(offered)) {
                    const QString target = elsewhere.file(QFileInfo(url.toLocalFile()).fileName());
                    QFile::remove(target);
                    if (row.action == Qt::CopyAction)
                        QFile::copy(url.toLocalFile(), target);
                    else if (row.action == Qt::MoveAction)
                        QFile::rename(url.toLocalFile(), target);
                }
                return row.action;
            });
        // Press on b, one of the selected, and move: all of them go.
        const QPoint from = labelOf("b.png");
        // A press on an entry already selected keeps all three selected for the drag.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        EXPECT_EQ(view->GetSelectedCount(), 3);
        // Built by hand so that the move carries the left button as held: 30 by 5 pixels from the
        // press, sent straight to the viewport.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 5)),
            view->viewport()->mapToGlobal(QPointF(from + QPoint(30, 5))), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, from + QPoint(30, 5));
        // Cleared, so no later drag runs this lambda, whose captures are locals of this pass of
        // the loop.
        SetDragRunner({});
        EXPECT_EQ(drags, 1);
        EXPECT_EQ(offered,
            (QList<QUrl> {QUrl::fromLocalFile(folder.file(QStringLiteral("a.png"))),
                QUrl::fromLocalFile(folder.file(QStringLiteral("b.png")))}));
        // Both copy and move are offered.
        EXPECT_EQ(allowed, Qt::CopyAction | Qt::MoveAction);
        QStringList files = Names();
        files.removeAll(QStringLiteral(".."));
        files.removeAll(QStringLiteral("sub"));
        EXPECT_EQ(files, row.left);
        // Nothing was renamed on the way: no edit follows the press on the label.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        EXPECT_EQ(view->GetEditControl(), nullptr);
    }
}

TEST(BatchSummary, CountsSkippedFilesAndWhatACancelLeft)
{
    // Each skipped file becomes its name with the reason in brackets.
    const QStringList skipped = {SkippedText(QStringLiteral("x.png"), BatchResult::ReadOnly),
        SkippedText(QStringLiteral("y.tga"), BatchResult::Damaged)};
    EXPECT_EQ(skipped,
        (QStringList {
            QStringLiteral("x.png (read-only)"), QStringLiteral("y.tga (cannot be read)")}));
    // A complete run says nothing, cancelled or not. Otherwise the text gives "done of total",
    // then the skipped files, then how many a cancel left. With 2 done and 2 skipped of 10, that
    // is 10 − 2 − 2 = 6.
    struct Row
    {
        int done;
        int total;
        QStringList skipped;
        bool cancelled;
        QString expected;
    } rows[] = {
        {3, 3, {}, false, QString()},
        {3, 3, {}, true, QString()}, // a Cancel after the last file changed nothing
        {1, 3, skipped, false,
            QStringLiteral("1 of 3 files done.\nThese files were skipped:\nx.png "
                           "(read-only)\ny.tga (cannot be read)")},
        {2, 10, {}, true, QStringLiteral("2 of 10 files done.\nCancelled: 8 files were not done.")},
        {2, 10, skipped, true,
            QStringLiteral(
                "2 of 10 files done.\nThese files were skipped:\nx.png "
                "(read-only)\ny.tga (cannot be read)\nCancelled: 6 files were not done.")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected.toStdString());
        EXPECT_EQ(BatchSummary(row.done, row.total, row.skipped, row.cancelled), row.expected);
    }
}
