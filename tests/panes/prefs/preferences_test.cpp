/*
 * Tests the preferences sheet of a started app using sheetdriver's helpers, and checks what
 * reaches the live Settings, the file list and the slide-show timer. Each test starts its own
 * StartedApp. withSheet opens the sheet and runs a lambda on it, and every lambda here ends with
 * clickOk or clickCancel. started.dialogs records the message texts and colour requests, and hands
 * back the answers queued with answerColor and answerFolder. The tests cover cancelling, range
 * checks, numeric input, the colour and folder pickers, the generate check boxes, the file list's
 * reaction to thumbnail changes, and the slide-show delay.
 */
#include "panes/mainwnd/framefixture.h"
#include "sheetdriver.h"

#include "base/namedtimer.h"
#include "base/resource.h"
#include "imaging/codecs/pnm.h"
#include "panes/browser/fileview.h"
#include "panes/prefs/preferencessheet.h"
#include "support/screen.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Writes three identical 2×2 pictures into root/media and returns that folder's path. A failed
// write is reported by name but does not stop the test.
QString makeFolder(const TempFolder &root)
{
    // 2 × 2 pixels × 3 channel bytes = 12 bytes. The pictures only need to exist and list.
    const std::uint8_t pixels[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    QDir().mkpath(root.file(QStringLiteral("media")));
    for (const char *name : {"media/a.ppm", "media/b.ppm", "media/c.ppm"})
        EXPECT_EQ(WritePpm(root.file(QString::fromLatin1(name)), pixels, 2, 2), 1) << name;
    return root.file(QStringLiteral("media"));
}

} // namespace

// Cancel must drop every edit but still store the page last activated. Copying that one change
// into before lets a single equality cover all the other settings.
TEST(Preferences, CancelKeepsTheLastActivatedPageAndNothingElse)
{
    StartedApp started;
    ASSERT_TRUE(started.started());
    Settings &live = *started.app().m_pSettings;
    Settings before = live;
    withSheet(started.frame(), [](CPreferencesSheet &sheet) {
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 1); // the default start page
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Preferences"));
        clickTab(sheet, 3);
        // Typed and then cancelled, so 99 must not reach the settings or show when the sheet opens
        // again.
        type(sheet.m_keyFramesPage->m_editHeight, QStringLiteral("99"));
        clickCancel(sheet);
    });
    EXPECT_EQ(live.environment.prefPage, 3);
    before.environment.prefPage = 3;
    EXPECT_EQ(live, before);
    withSheet(started.frame(), [](CPreferencesSheet &sheet) {
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 3);
        // The sheet reopens on page 3, with the stored height rather than the cancelled 99.
        EXPECT_EQ(sheet.m_keyFramesPage->m_editHeight->text(), QStringLiteral("65"));
        clickCancel(sheet);
    });
}

// Each case types a bad value on its page and presses OK. The sheet must stay open, show exactly
// the expected message, refuse to change tab, and leave the settings untouched after Cancel.
TEST(Preferences, WrongNumbersGetTheMessagesKeepTheSheetOpenAndChangeNothing)
{
    StartedApp started;
    ASSERT_TRUE(started.started());
    Settings &live = *started.app().m_pSettings;
    const Settings before = live;
    const QString notInteger = QStringLiteral("Please enter an integer.");
    // The page index, an accessor for the edit, the text to type, and the single message OK must
    // produce.
    struct Case
    {
        int page;
        std::function<QLineEdit *(CPreferencesSheet &)> edit;
        QString text;
        QString message;
    } cases[] = {
        {2, [](CPreferencesSheet &s) { return s.m_thumbnailsPage->m_editWidth; },
            QStringLiteral("500"), QStringLiteral("Please enter an integer between 40 and 180.")},
        {2, [](CPreferencesSheet &s) { return s.m_thumbnailsPage->m_editBorder; },
            QStringLiteral("3"), QStringLiteral("Please enter an integer between 4 and 50.")},
        {1, [](CPreferencesSheet &s) { return s.m_playerPage->m_editDelay; },
            QStringLiteral("3601"), QStringLiteral("Please enter an integer between 0 and 3600.")},
        {1, [](CPreferencesSheet &s) { return s.m_playerPage->m_editStripHeight; },
            QStringLiteral("9"), QStringLiteral("Please enter an integer between 10 and 100.")},
        {3, [](CPreferencesSheet &s) { return s.m_keyFramesPage->m_editHeight; },
            QStringLiteral("151"), QStringLiteral("Please enter an integer between 20 and 150.")},
        {0, [](CPreferencesSheet &s) { return s.m_filesPage->m_editMostRecent; },
            QStringLiteral("21"), QStringLiteral("Please enter an integer between 0 and 20.")},
        {1, [](CPreferencesSheet &s) { return s.m_playerPage->m_editBorder; }, QString(),
            notInteger},
        {3, [](CPreferencesSheet &s) { return s.m_keyFramesPage->m_editNumber; },
            QStringLiteral("99999999999"), notInteger},
        // Every key frame of a new video is a picture to take and a cell to keep.
        {3, [](CPreferencesSheet &s) { return s.m_keyFramesPage->m_editNumber; },
            QStringLiteral("101"), QStringLiteral("Please enter an integer between 1 and 100.")},
        {3, [](CPreferencesSheet &s) { return s.m_keyFramesPage->m_editNumber; },
            QStringLiteral("0"), QStringLiteral("Please enter an integer between 1 and 100.")},
    };
    for (const Case &c : cases) {
        // Cleared so messageTexts holds only this case's messages.
        started.dialogs.clear();
        withSheet(started.frame(), [&](CPreferencesSheet &sheet) {
            clickTab(sheet, c.page);
            QLineEdit *edit = c.edit(sheet);
            type(edit, c.text);
            clickOk(sheet);
            EXPECT_TRUE(sheet.isVisible()) << c.text.toStdString();
            // Exactly one message: the range text for a number out of range (500 is above 180, 3
            // is below 4), and the plain integer text for empty input or for 99999999999, which
            // does not fit an int.
            EXPECT_EQ(started.dialogs.messageTexts(), QStringList {c.message});
            // Leaving the page is refused the same way.
            clickTab(sheet, (c.page + 1) % 4);
            EXPECT_EQ(sheet.Tabs()->currentIndex(), c.page);
            // The refused tab change adds a second message on top of the one from OK.
            EXPECT_EQ(started.dialogs.messageTexts().size(), 2);
            clickCancel(sheet);
        });
        // Opening the case's tab set prefPage, as the Cancel test shows, so it is restored before
        // the whole settings are compared.
        live.environment.prefPage = before.environment.prefPage;
        EXPECT_EQ(live, before) << c.text.toStdString();
    }
}

// Typing passes through the edit's filter, but a paste does not and is caught only at OK.
TEST(Preferences, NumericEditsRefuseTypedLettersAndCatchPastedOnes)
{
    StartedApp started;
    ASSERT_TRUE(started.started());
    const int width = started.app().m_pSettings->thumbnail.width;
    started.dialogs.clear();
    withSheet(started.frame(), [&](CPreferencesSheet &sheet) {
        clickTab(sheet, 2);
        QLineEdit *edit = sheet.m_thumbnailsPage->m_editWidth;
        EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
        type(edit, QStringLiteral("9x-0"));
        // The x and the minus sign are rejected as they are typed, so "9x-0" becomes "90".
        EXPECT_EQ(edit->text(), QStringLiteral("90"));
        QApplication::clipboard()->setText(QStringLiteral("8a"));
        // Empties the edit, so the paste leaves exactly "8a".
        type(edit, QString());
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), QStringLiteral("8a"));
        clickOk(sheet);
        EXPECT_EQ(started.dialogs.messageTexts(), QStringList {"Please enter an integer."});
        EXPECT_TRUE(sheet.isVisible());
        type(edit, QStringLiteral("90"));
        clickOk(sheet);
        EXPECT_FALSE(sheet.isVisible());
    });
    // Shows that 90 is a real change, so the final check proves OK stored it.
    EXPECT_NE(width, 90);
    EXPECT_EQ(started.app().m_pSettings->thumbnail.width, 90);
}

// Only one colour answer is queued, so the second colour request and the key-frame folder request
// get none and count as cancelled.
TEST(Preferences, ColourDialogOpensOnTheColourInForceAndFoldersComeFromThePicker)
{
    StartedApp started;
    ASSERT_TRUE(started.started());
    Settings &live = *started.app().m_pSettings;
    const COLORREF old = live.thumbnail.imageColor;
    const QString oldCache = live.thumbnail.pathName;
    TempFolder chosen;
    started.dialogs.answerColor(QColor(10, 20, 30));
    started.dialogs.answerFolder(chosen.path());
    withSheet(started.frame(), [&](CPreferencesSheet &sheet) {
        clickTab(sheet, 2);
        CThumbnailsPage &page = *sheet.m_thumbnailsPage;
        QTest::mouseClick(page.m_changeImage, Qt::LeftButton);
        EXPECT_EQ(page.m_imageSwatch->palette().color(QPalette::Window), QColor(10, 20, 30));
        // Cancelled this time: the page keeps the colour chosen first.
        QTest::mouseClick(page.m_changeImage, Qt::LeftButton);
        QTest::mouseClick(page.m_browse, Qt::LeftButton);
        EXPECT_EQ(page.m_path->text(), chosen.path());
        // Cancelled folder picker on the key-frame page keeps its path.
        clickTab(sheet, 3);
        const QString framePath = sheet.m_keyFramesPage->m_path->text();
        QTest::mouseClick(sheet.m_keyFramesPage->m_browse, Qt::LeftButton);
        EXPECT_EQ(sheet.m_keyFramesPage->m_path->text(), framePath);
        clickOk(sheet);
    });
    ASSERT_EQ(started.dialogs.colorRequests().size(), 2u);
    // Both requests offer the colour saved in the settings, not the 10, 20, 30 already shown on
    // the page.
    EXPECT_EQ(started.dialogs.colorRequests()[0], ToQColor(old));
    EXPECT_EQ(started.dialogs.colorRequests()[1], ToQColor(old));
    EXPECT_EQ(live.thumbnail.imageColor, RGB(10, 20, 30));
    // Shows the chosen folder differs from the old cache path, so the last check proves a change.
    EXPECT_NE(oldCache, chosen.path());
    EXPECT_EQ(live.thumbnail.pathName, chosen.path());
}

// Unchecking generate disables every other control listed for that page. A second click turns the
// height edit back on.
TEST(Preferences, GenerateCheckBoxesEnableTheirPages)
{
    StartedApp started;
    ASSERT_TRUE(started.started());
    withSheet(started.frame(), [&](CPreferencesSheet &sheet) {
        clickTab(sheet, 2);
        CThumbnailsPage &thumbs = *sheet.m_thumbnailsPage;
        EXPECT_TRUE(thumbs.m_editWidth->isEnabled());
        clickCheckBox(thumbs.m_generate);
        for (QWidget *w : std::initializer_list<QWidget *> {thumbs.m_editWidth, thumbs.m_editHeight,
                 thumbs.m_editBorder, thumbs.m_toolTip, thumbs.m_changeImage, thumbs.m_changeVideo,
                 thumbs.m_browse})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        clickTab(sheet, 3);
        CKeyFramesPage &frames = *sheet.m_keyFramesPage;
        clickCheckBox(frames.m_generate);
        for (QWidget *w :
            std::initializer_list<QWidget *> {frames.m_editHeight, frames.m_editNumber,
                frames.m_blackBorder, frames.m_greyBorder, frames.m_toolTip, frames.m_browse})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        clickCheckBox(frames.m_generate);
        EXPECT_TRUE(frames.m_editHeight->isEnabled());
        clickCancel(sheet);
    });
}

// A marker on the listed entries: a relist makes new entries without it.
void markEntries(CFileView &files)
{
    // The label serves only as a marker: entries built afresh lack it.
    for (int i = 0; i < files.GetItemCount(); ++i)
        files.GetFileItem(i)->label = QStringLiteral("marked");
}

bool entriesMarked(CFileView &files)
{
    // An empty list counts as unmarked, so a list emptied by a rebuild cannot pass as untouched.
    if (files.GetItemCount() == 0)
        return false;
    for (int i = 0; i < files.GetItemCount(); ++i) {
        if (files.GetFileItem(i)->label != QStringLiteral("marked"))
            return false;
    }
    return true;
}

// Toggling tool tips must keep the existing entries. A width change must rebuild them, switch the
// list into thumbnails, and check that command.
TEST(Preferences, ToolTipChangeKeepsTheListWidthChangeRebuildsIntoThumbnails)
{
    TempFolder root;
    StartedApp started(makeFolder(root));
    ASSERT_TRUE(started.started());
    CFileView &files = *started.app().m_pFileView;
    Settings &live = *started.app().m_pSettings;
    ASSERT_GT(files.GetItemCount(), 0);

    markEntries(files);
    withSheet(started.frame(), [](CPreferencesSheet &sheet) {
        clickTab(sheet, 2);
        clickCheckBox(sheet.m_thumbnailsPage->m_toolTip);
        clickOk(sheet);
    });
    // The click turned tool tips from on to off.
    EXPECT_EQ(live.thumbnail.toolTip, 0);
    EXPECT_TRUE(entriesMarked(files));

    // Switching to large icons first makes the later switch into thumbnail mode observable.
    started.frame().OnCommand(ID_VIEW_LARGEICONS);
    ASSERT_EQ(files.m_thumbnailMode, 0);
    withSheet(started.frame(), [](CPreferencesSheet &sheet) {
        type(sheet.m_thumbnailsPage->m_editWidth, QStringLiteral("90"));
        clickOk(sheet);
    });
    EXPECT_EQ(live.thumbnail.width, 90);
    EXPECT_FALSE(entriesMarked(files));
    EXPECT_GT(files.GetItemCount(), 0);
    EXPECT_EQ(files.m_thumbnailMode, 1);
    EXPECT_EQ(live.environment.itemsType, ID_VIEW_THUMBNAILS);
    EXPECT_TRUE(started.frame().Action(ID_VIEW_THUMBNAILS)->isChecked());
}

// Switching generation off while in thumbnails drops the list to large icons and disables the
// thumbnails command.
TEST(Preferences, GenerationOffSwitchesToLargeIconsAndDisablesThumbnails)
{
    TempFolder root;
    StartedApp started(makeFolder(root));
    ASSERT_TRUE(started.started());
    CFileView &files = *started.app().m_pFileView;
    started.frame().OnCommand(ID_VIEW_THUMBNAILS);
    ASSERT_EQ(files.m_thumbnailMode, 1);
    withSheet(started.frame(), [](CPreferencesSheet &sheet) {
        clickTab(sheet, 2);
        clickCheckBox(sheet.m_thumbnailsPage->m_generate);
        clickOk(sheet);
    });
    EXPECT_EQ(started.app().m_pSettings->thumbnail.generate, 0);
    EXPECT_EQ(files.m_thumbnailMode, 0);
    EXPECT_EQ(started.app().m_pSettings->environment.itemsType, ID_VIEW_LARGEICONS);
    EXPECT_TRUE(started.frame().Action(ID_VIEW_LARGEICONS)->isChecked());
    EXPECT_FALSE(started.frame().Action(ID_VIEW_THUMBNAILS)->isEnabled());
}

TEST(Preferences, SlideShowDelayRestartsOnlyARunningShow)
{
    TempFolder root;
    StartedApp started(makeFolder(root));
    ASSERT_TRUE(started.started());
    CTovimeraApp &app = started.app();
    // Sets the delay on the player page (page 1) and confirms with OK.
    auto setDelay = [&](const char *seconds) {
        withSheet(started.frame(), [&](CPreferencesSheet &sheet) {
            clickTab(sheet, 1);
            type(sheet.m_playerPage->m_editDelay, QString::fromLatin1(seconds));
            clickOk(sheet);
        });
    };
    setDelay("7");
    EXPECT_EQ(app.m_pSettings->player.slideShowDelay, 7);
    // With no show running, changing the delay creates no timer.
    EXPECT_EQ(app.m_pSlideShowTimer, nullptr);

    started.frame().OnCommand(ID_SLIDESHOW);
    ASSERT_NE(app.m_pSlideShowTimer, nullptr);
    // The delay counts seconds: 7 gives 7000 ms.
    EXPECT_EQ(app.m_pSlideShowTimer->IntervalMs(), 7000);
    setDelay("3");
    ASSERT_NE(app.m_pSlideShowTimer, nullptr);
    // The running show keeps running at the new interval, 3 × 1000 = 3000 ms.
    EXPECT_TRUE(app.m_pSlideShowTimer->IsRunning());
    EXPECT_EQ(app.m_pSlideShowTimer->IntervalMs(), 3000);
    started.frame().OnCommand(ID_SLIDESHOW);
    // A second ID_SLIDESHOW stops the show and drops the timer.
    EXPECT_EQ(app.m_pSlideShowTimer, nullptr);
}

TEST(PreferencesSheet, IsWideEnoughForItsFourTabTitles)
{
    StartedApp started;
    ASSERT_TRUE(started.started());
    started.frame().show();
    // An ASSERT failing inside the lambda returns early from it and leaves checked false, which
    // the last check reports.
    bool checked = false;
    withSheet(started.frame(), [&](CPreferencesSheet &sheet) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        QTabBar *bar = sheet.Tabs()->tabBar();
        ASSERT_EQ(bar->count(), 4);
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            // Every tab must lie inside the bar, so none is pushed out of view.
            EXPECT_TRUE(bar->rect().contains(tab)) << i << ": " << tab.right() << " of " << bar->width();
            // Whole titles: no tab narrower than its title.
            EXPECT_GT(tab.width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i))) << i;
        }
        checked = true;
        clickCancel(sheet);
    });
    EXPECT_TRUE(checked);
}

TEST(PreferencesSheet, AToolTipChangeKeepsTheFileListWhereItWasScrolled)
{
    TempFolder folder;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // 150 pictures make every view mode scroll. Names run p000 to p149, zero-padded to three
    // digits so they sort in number order.
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(picture.save(folder.file(QStringLiteral("p%1.png").arg(i, 3, 10, QChar('0')))));
    StartedApp started(folder.path());
    ASSERT_TRUE(started.started());
    started.frame().show();
    started.frame().resize(900, 600);
    ProcessEvents();
    CFileView &files = *started.app().m_pFileView;
    for (int mode : {ID_VIEW_THUMBNAILS, ID_VIEW_LARGEICONS, ID_VIEW_SMALLICONS, ID_VIEW_DETAIL}) {
        started.frame().OnCommand(mode);
        // Waits up to 20 s for m_pFileViewTimer to go, so the listing has settled before it is
        // scrolled.
        ASSERT_TRUE(WaitUntil([&] { return started.app().m_pFileViewTimer == nullptr; }, 20000));
        ProcessEvents();
        // The LVS_LIST view scrolls sideways; the other views scroll vertically.
        QScrollBar *bar = files.GetViewType() == LVS_LIST ? files.horizontalScrollBar()
                                                           : files.verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << mode;
        // Half the maximum, so a jump back to 0 would show in the value check.
        bar->setValue(bar->maximum() / 2);
        const int scrolled = bar->value();
        ASSERT_GT(scrolled, 0) << mode;
        // The pixel snapshot catches a redraw that keeps the scroll value but shows different
        // items.
        const QImage before = ShownPixels(*files.viewport());
        withSheet(started.frame(), [&](CPreferencesSheet &sheet) {
            clickTab(sheet, 2);
            clickCheckBox(sheet.m_thumbnailsPage->m_toolTip);
            clickOk(sheet);
        });
        EXPECT_EQ(bar->value(), scrolled) << mode;
        EXPECT_EQ(ShownPixels(*files.viewport()), before) << mode;
    }
}
