/*
 * Starts the full program through StartedApp on a temporary folder built by makeFolder, then
 * checks what commands do to the file list, the stored settings and the dialog requests. Each test
 * makes its own TempFolder and StartedApp, so every test starts from a fresh folder tree and a
 * fresh profile. listedNames reads the names CFileView shows into a set, so the search test can
 * check which names are present without depending on their order.
 */
#include "framefixture.h"

#include "base/resource.h"
#include "imaging/codecs/pnm.h"
#include "panes/browser/fileview.h"
#include "panes/mainwnd/toolbars.h"
#include "panes/prefs/sheetdriver.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

// A folder with two pictures and a sub-folder holding a third.
QString makeFolder(const TempFolder &root)
{
    // Twelve bytes: a 2 by 2 picture at three bytes per pixel, matching the width 2 and height 2
    // passed to WritePpm. The same data is written to every picture.
    const std::uint8_t pixels[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    // mkpath creates media and media/sub in one call, before any file is written into them.
    QDir().mkpath(root.file(QStringLiteral("media/sub")));
    // Two pictures at the top level and one in sub. Each write must return 1, and the name is
    // streamed into the failure message.
    for (const char *name : {"media/a.ppm", "media/b.ppm", "media/sub/c.ppm"})
        EXPECT_EQ(WritePpm(root.file(QString::fromLatin1(name)), pixels, 2, 2), 1) << name;
    // A file that is not a picture, so the search test can check that the *.ppm pattern leaves it
    // out.
    root.write(QStringLiteral("media/notes.txt"), "text");
    // The returned media folder becomes the start folder of the program.
    return root.file(QStringLiteral("media"));
}

// A set removes duplicate names and forgets their order, so callers check membership with count.
std::set<QString> listedNames(CFileView &files)
{
    std::set<QString> names;
    for (int i = 0; i < files.GetItemCount(); ++i) {
        // GetFileItem may give null for an index; such rows add no name.
        if (const FileItem *item = files.GetFileItem(i))
            names.insert(item->name);
    }
    return names;
}

} // namespace

TEST(Commands, ListBarModesReachTheFileListAndAreStored)
{
    TempFolder root;
    StartedApp started(makeFolder(root));
    ASSERT_TRUE(started.started());
    CFileView *files = started.app().m_pFileView;
    ASSERT_NE(files, nullptr);
    // Each row pairs a List bar command with the thumbnail mode the file view must take. The
    // command id itself must be stored as environment.itemsType.
    const struct
    {
        int command;
        int thumbnails;
    } modes[] = {{ID_VIEW_DETAIL, 0}, {ID_VIEW_SMALLICONS, 0}, {ID_VIEW_THUMBNAILS, 1},
        {ID_VIEW_LARGEICONS, 0}};
    for (const auto &mode : modes) {
        started.frame().OnCommand(mode.command);
        EXPECT_EQ(files->m_thumbnailMode, mode.thumbnails) << mode.command;
        EXPECT_EQ(started.app().m_pSettings->environment.itemsType, mode.command);
    }
    // Without thumbnails being built, the Thumbnails mode is not offered.
    started.app().m_pSettings->thumbnail.generate = 0;
    // With thumbnail generation off, the command changes nothing: both the view mode and itemsType
    // stay at the last row's Large Icons.
    started.frame().OnCommand(ID_VIEW_THUMBNAILS);
    EXPECT_EQ(files->m_thumbnailMode, 0);
    EXPECT_EQ(started.app().m_pSettings->environment.itemsType, ID_VIEW_LARGEICONS);
}

TEST(Commands, EnterInTheSearchBoxScansTheFolderTree)
{
    TempFolder root;
    StartedApp started(makeFolder(root));
    ASSERT_TRUE(started.started());
    CFileView *files = started.app().m_pFileView;
    ASSERT_NE(files, nullptr);
    // Before any search, only the start folder is listed, so c.ppm in the sub-folder is absent.
    EXPECT_EQ(listedNames(*files).count(QStringLiteral("c.ppm")), 0u);

    CSearchComboBox *search = started.frame().m_wndMainBar->m_wndSearch;
    ASSERT_NE(search, nullptr);
    search->setEditText(QStringLiteral("*.ppm"));
    // Return in the combo box's line edit starts the scan, and ProcessEvents lets it fill the
    // list.
    QTest::keyClick(search->lineEdit(), Qt::Key_Return);
    ProcessEvents();
    const std::set<QString> found = listedNames(*files);
    EXPECT_EQ(found.count(QStringLiteral("a.ppm")), 1u);
    EXPECT_EQ(found.count(QStringLiteral("b.ppm")), 1u);
    EXPECT_EQ(found.count(QStringLiteral("c.ppm")), 1u);
    EXPECT_EQ(found.count(QStringLiteral("notes.txt")), 0u);
}

// The Open dialog and the folder picker open on the folder the list shows, wherever the
// program was started.
TEST(Commands, OpenDialogAndFolderPickerStartInTheBrowsedFolder)
{
    TempFolder root;
    const QString media = makeFolder(root);
    // Saves the working directory, then moves it to root. The folder the dialogs must open on
    // (media) is then not the folder the program runs in.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    StartedApp started(media);
    ASSERT_TRUE(started.started());
    ASSERT_EQ(started.app().m_strCurrentDir, media);
    // Drops the dialog records made during start-up, so only the Open request is counted.
    started.dialogs.clear();
    // Refreshes the enabled state of every action before the trigger.
    started.frame().UpdateCommandUI();
    started.frame().Action(ID_FILE_OPENMEDIA)->trigger();
    ProcessEvents();
    ASSERT_EQ(started.dialogs.fileRequests().size(), 1u);
    EXPECT_EQ(started.dialogs.fileRequests()[0].directory, media);

    // Tabs 2 and 3 hold the thumbnail page and the key frame page. Each Browse click records one
    // folder-picker start, and the sheet is then cancelled.
    withSheet(started.frame(), [&](CPreferencesSheet &sheet) {
        clickTab(sheet, 2);
        QTest::mouseClick(sheet.m_thumbnailsPage->m_browse, Qt::LeftButton);
        clickTab(sheet, 3);
        QTest::mouseClick(sheet.m_keyFramesPage->m_browse, Qt::LeftButton);
        clickCancel(sheet);
    });
    // Both pickers must start at media, in click order.
    EXPECT_EQ(started.dialogs.folderStarts(), (QStringList {media, media}));
    // Restores the working directory saved above.
    QDir::setCurrent(previous);
}
