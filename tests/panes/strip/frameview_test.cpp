// The key-frame strip in the running program: a real video opened through the document, the
// strip driven by mouse and key events, the message boxes answered by the script.
#include "app/tovimeradoc.h"
#include "base/resource.h"
#include "base/strings.h"
#include "keyframes/keyframecell.h"
#include "keyframes/keyframefile.h"
#include "panes/browser/fileview.h"
#include "panes/controls/tooltip.h"
#include "panes/mainwnd/framefixture.h"
#include "panes/mainwnd/splitters.h"
#include "panes/mainwnd/toolbars.h"
#include "panes/prefs/sheetdriver.h"
#include "panes/strip/frameview.h"
#include "panes/viewer/player.h"
#include "platform/profile.h"
#include "platform/quitsignals.h"
#include "support/filesizelimit.h"
#include "support/screen.h"
#include "thumbnails/thumbbuild.h"
#include "video/clips.h"
#include "video/testvideo.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <utility>
#include <vector>

namespace {

const QString kWrongFormat
    = QStringLiteral("The key frame file (.vkf) of this video has a wrong format");

// The program started on a folder holding one clip, with key-frame and cache folders of its
// own and three key frames per new video.
class StripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString source = ClipPath("gst.avi");
        ASSERT_FALSE(source.isEmpty());
        QDir().mkpath(m_root.file(QStringLiteral("videos")));
        QDir().mkpath(m_root.file(QStringLiteral("keys")));
        QDir().mkpath(m_root.file(QStringLiteral("cache")));
        m_video = m_root.file(QStringLiteral("videos/clip.avi"));
        ASSERT_TRUE(QFile::copy(source, m_video));
        Start();
    }

    void Start()
    {
        m_started = std::make_unique<StartedApp>(
            m_root.file(QStringLiteral("videos")), [this](ProfileStore &profile) {
                const QString group = QStringLiteral("1");
                profile.WriteProfileString(group, QStringLiteral("frame.pathName"), keys());
                profile.WriteProfileString(group, QStringLiteral("thumbnail.pathName"), cache());
                profile.WriteProfileInt(group, QStringLiteral("frame.number"), 3);
            });
        ASSERT_TRUE(m_started->started());
        m_started->frame().show();
        m_started->frame().resize(900, 700);
        m_started->frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_started->frame()));
        ProcessEvents();
        // The list's thumbnails share the status bar's progress with the strip: done first.
        QTRY_VERIFY_WITH_TIMEOUT(!m_started->app().m_pFileView->ThumbnailRunActive(), 30000);
    }

    QString keys() const { return m_root.file(QStringLiteral("keys")); }
    QString cache() const { return m_root.file(QStringLiteral("cache")); }
    QString videos() const { return m_root.file(QStringLiteral("videos")); }
    // The names the key frames of a video go by.
    static QString Store(const QString &video)
    {
        const QFileInfo info(video);
        return KeyFrameStoreName(info.absolutePath(), info.fileName());
    }
    QString keyFile(const QString &video) const
    {
        return GetKeyFrameFilePath(keys(), Store(video));
    }
    QString keyFile() const { return keyFile(m_video); }
    QString picture(std::int64_t frame, const QString &video) const
    {
        return GetKeyFramePicturePath(cache(), Store(video), frame);
    }
    QString picture(std::int64_t frame) const { return picture(frame, m_video); }
    QString still(const QString &video) const { return GetVideoStillPath(cache(), Store(video)); }

    CTovimeraApp &app() { return m_started->app(); }
    CFrameView &strip() { return *app().m_pFrameView; }
    CPlayer &player() { return *app().m_pPlayer; }
    ScriptedDialogs &dialogs() { return m_started->dialogs; }

    // Opens a video and waits for the pictures of its key frames.
    void Open(const QString &path)
    {
        ASSERT_TRUE(app().Document()->OnOpenDocument(path));
        // A video seen for the first time opens once its index is built.
        QTRY_VERIFY_WITH_TIMEOUT(player().PendingVideo().isEmpty(), 30000);
        ProcessEvents();
        if (player().m_bPlaying)
            player().PlayPause();
        ProcessEvents();
        QTRY_VERIFY_WITH_TIMEOUT(!strip().IsTakingPictures(), 30000);
    }
    // Close the current media, as the user chooses it.
    void Close()
    {
        app().m_pMainFrame->OnCommand(ID_FILE_CLOSEMEDIA);
        ProcessEvents();
    }
    // A copy of the test clip.
    QString CopyClip(const QString &relative)
    {
        const QString path = m_root.file(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFile::copy(m_video, path));
        return path;
    }
    // Gives the first label a text, as the user does: a click on it, typing, Return.
    void EditFirstLabel(const QString &text)
    {
        Click(LabelCentre(0));
        QLineEdit *editor = strip().GetEditControl();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        ProcessEvents();
    }

    std::vector<std::int64_t> Frames() { return strip().KeyFrameNumbers(); }
    // A key-frame file of its own for the clip: cover 10, then the frames, each labelled.
    void WriteKeyFrames(const std::vector<int> &frames)
    {
        QByteArray text("10 Dummy\r\n");
        for (int frame : frames)
            text += QByteArray::number(frame) + " k" + QByteArray::number(frame) + "\r\n";
        QFile out(keyFile());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    // Where the strip draws an item's cell, in its viewport.
    QRect CellRect(int index)
    {
        const QRect icon = strip().GetItemRect(index, LVIR_ICON);
        const QSize cell = strip().m_imageList.ImageSize();
        return QRect(QPoint(icon.x() + (icon.width() - cell.width()) / 2, icon.y() + 2), cell);
    }
    // The item's whole cell is on the screen, exactly as the strip's image list holds it.
    void ExpectCellShown(int index)
    {
        const QRect cell = CellRect(index);
        ASSERT_TRUE(strip().viewport()->rect().contains(cell))
            << "cell " << index << " at " << cell.x() << "," << cell.y();
        const QImage expected = strip().m_imageList.Image(strip().GetItemImage(index));
        EXPECT_EQ(ShownPixels(*strip().viewport(), cell),
            expected.convertToFormat(QImage::Format_RGB32))
            << "cell " << index;
    }
    QPoint IconCentre(int index) { return strip().GetItemRect(index, LVIR_ICON).center(); }
    QPoint LabelCentre(int index) { return strip().GetItemRect(index, LVIR_LABEL).center(); }
    void Click(const QPoint &at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(strip().viewport(), Qt::LeftButton, modifiers, at);
        ProcessEvents();
    }
    // Every item's picture file shows exactly its frame, and every item has a cell.
    void ExpectPicturesShowTheirFrames()
    {
        for (int i = 0; i < strip().GetItemCount(); ++i) {
            const std::int64_t frame = strip().GetKeyFrameItem(i)->m_nFrame;
            EXPECT_EQ(ReadFrameCode(QImage(picture(frame), "JPEG")), frame) << i;
            EXPECT_GE(strip().GetItemImage(i), 0) << i;
        }
    }

    TempFolder m_root;
    QString m_video;
    std::unique_ptr<StartedApp> m_started;
};

TEST_F(StripTest, ANewVideoGetsDefaultKeyFramesWithTheirPictures)
{
    // The status bar's progress as the strip drives it (the file list's thumbnails use it too).
    QProgressBar *progress = app().m_pMainFrame->m_wndProgress;
    std::vector<std::pair<int, int>> steps;
    QObject::connect(progress, &QProgressBar::valueChanged, progress,
        [&steps, progress](int value) { steps.emplace_back(progress->maximum(), value); });
    Open(m_video);
    ASSERT_TRUE(player().IsVideo());
    // 60 frames, three key frames: interval 20, cover 10.
    EXPECT_EQ(ReadAll(keyFile()), QByteArray("10 Cover image\r\n10 ...\r\n30 ...\r\n50 ...\r\n"));
    EXPECT_EQ(Frames(), (std::vector<std::int64_t> {10, 30, 50}));
    EXPECT_EQ(strip().m_nCoverFrame, 10);
    EXPECT_EQ(strip().m_nKeyFrameCount, 3);
    // A 4:3 video at height 65: cells of 106 × 85, items 106 apart.
    EXPECT_EQ(strip().m_imageList.ImageSize(), QSize(106, 85));
    EXPECT_EQ(
        strip().GetItemRect(1, LVIR_ICON).left() - strip().GetItemRect(0, LVIR_ICON).left(), 106);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(strip().GetItemText(i), CFrameView::Placeholder());
    // The progress ran over the four records: range 0 … 3, positions 2 and 3 (4 is past the end).
    const std::vector<std::pair<int, int>> expected = {{3, 0}, {3, 2}, {3, 3}};
    EXPECT_NE(
        std::search(steps.begin(), steps.end(), expected.begin(), expected.end()), steps.end());
    ExpectPicturesShowTheirFrames();
    EXPECT_TRUE(dialogs().messages().empty());
}

TEST_F(StripTest, TheFirstCellIsWholeAtTheStripsLeftEdge)
{
    Open(m_video);
    ASSERT_EQ(strip().GetItemCount(), 3);
    EXPECT_EQ(strip().horizontalScrollBar()->value(), strip().horizontalScrollBar()->minimum());
    // The film edge of the first cell is the strip's first column.
    EXPECT_EQ(CellRect(0).left(), 0);
    for (int i = 0; i < 3; ++i)
        ExpectCellShown(i);
    // Its label with its number stands inside the strip too.
    const QRect label
        = KeyFrameLabelTextRect(strip().GetItemRect(0, LVIR_ICON), strip().GetItemRect(0, LVIR_LABEL));
    EXPECT_TRUE(strip().viewport()->rect().contains(label));
}

TEST_F(StripTest, KeyFrameJumpsShowTheWholeCell)
{
    std::vector<int> frames;
    // Six apart: a step back from just before one key frame lands on the one before it.
    for (int frame = 2; frame < 60; frame += 6)
        frames.push_back(frame);
    WriteKeyFrames(frames);
    Open(m_video);
    ASSERT_EQ(strip().GetItemCount(), int(frames.size()));
    const int last = int(frames.size()) - 1;
    ASSERT_FALSE(strip().viewport()->rect().contains(CellRect(last))) << "the strip must scroll";
    player().SeekToFrame(0);
    ProcessEvents();
    // Forward to the last key frame, then back to the first, as the keys do.
    for (int i = 0; i <= last; ++i) {
        QTest::keyClick(&player(), Qt::Key_Down, Qt::ControlModifier);
        ProcessEvents();
        ASSERT_EQ(player().CurrentPosition(), frames[size_t(i)]);
        ExpectCellShown(i);
    }
    for (int i = last - 1; i >= 0; --i) {
        player().SeekToFrame(frames[size_t(i + 1)] - 1);
        ProcessEvents();
        QTest::keyClick(&player(), Qt::Key_Up, Qt::ControlModifier);
        ProcessEvents();
        ASSERT_EQ(player().CurrentPosition(), frames[size_t(i)]);
        ExpectCellShown(i);
    }
}

TEST_F(StripTest, TheLabelEditorIsWholeOnTheScreen)
{
    Open(m_video);
    ASSERT_EQ(strip().GetItemCount(), 3);
    for (int index : {0, 2}) {
        Click(LabelCentre(index));
        QLineEdit *editor = strip().GetEditControl();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(strip().viewport()->rect().contains(editor->geometry()))
            << editor->geometry().x() << "," << editor->geometry().y() << " "
            << editor->geometry().width() << "x" << editor->geometry().height();
        // Its frame on the screen is the editor's own: nothing of the strip lies over it. (The
        // rounded corners blend with what is behind them.)
        const QImage shown = ShownPixels(*editor);
        const QImage own = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), own.size());
        const int w = own.width();
        const int h = own.height();
        EXPECT_EQ(shown.copy(3, h - 3, w - 6, 3), own.copy(3, h - 3, w - 6, 3));
        EXPECT_EQ(shown.copy(0, 3, 3, h - 6), own.copy(0, 3, 3, h - 6));
        EXPECT_EQ(shown.copy(w - 3, 3, 3, h - 6), own.copy(w - 3, 3, 3, h - 6));
        QTest::keyClick(editor, Qt::Key_Escape);
        ProcessEvents();
    }
}

TEST_F(StripTest, PicturesSeekLabelsEdit)
{
    Open(m_video);
    ASSERT_EQ(strip().GetItemCount(), 3);
    player().SeekToFrame(3);
    // A click on a picture moves the video there and selects the item.
    Click(IconCentre(1));
    EXPECT_EQ(player().CurrentPosition(), 30);
    EXPECT_EQ(strip().GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(strip().GetEditControl(), nullptr);

    // A click on a label edits it without moving the video.
    Click(LabelCentre(2));
    EXPECT_EQ(player().CurrentPosition(), 30);
    QLineEdit *editor = strip().GetEditControl();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("..."));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("the end"));
    QTest::keyClick(editor, Qt::Key_Return);
    ProcessEvents();
    EXPECT_EQ(strip().GetKeyFrameItem(2)->m_strLabel, QStringLiteral("the end"));
    EXPECT_EQ(strip().GetItemText(2), CFrameView::Placeholder());

    // Escape keeps the label; an emptied label stays empty through a save and a read.
    Click(LabelCentre(0));
    ASSERT_NE(strip().GetEditControl(), nullptr);
    QTest::keyClicks(strip().GetEditControl(), QStringLiteral("lost"));
    QTest::keyClick(strip().GetEditControl(), Qt::Key_Escape);
    ProcessEvents();
    EXPECT_EQ(strip().GetKeyFrameItem(0)->m_strLabel, QStringLiteral("..."));
    Click(LabelCentre(0));
    ASSERT_NE(strip().GetEditControl(), nullptr);
    strip().GetEditControl()->clear();
    QTest::keyClick(strip().GetEditControl(), Qt::Key_Return);
    ProcessEvents();
    EXPECT_EQ(strip().GetKeyFrameItem(0)->m_strLabel, QString());

    Close();
    EXPECT_EQ(strip().GetItemCount(), 0);
    Open(m_video);
    ASSERT_EQ(strip().GetItemCount(), 3);
    EXPECT_EQ(strip().GetKeyFrameItem(0)->m_strLabel, QString());
    EXPECT_EQ(strip().GetKeyFrameItem(1)->m_strLabel, QStringLiteral("..."));
    EXPECT_EQ(strip().GetKeyFrameItem(2)->m_strLabel, QStringLiteral("the end"));
    EXPECT_TRUE(dialogs().messages().empty());
}

TEST_F(StripTest, HoveringAPictureShowsItsLabelUnderIt)
{
    Open(m_video);
    ASSERT_EQ(strip().GetItemCount(), 3);
    strip().GetKeyFrameItem(1)->m_strLabel = QStringLiteral("goal");
    CToolTip *tip = app().m_pFrameToolTip;
    ASSERT_NE(tip, nullptr);
    QWidget *viewport = strip().viewport();
    const QPoint at = IconCentre(1);
    // The second move over the same picture starts the delay; its first tick shows the box.
    QCursor::setPos(viewport->mapToGlobal(at));
    QTest::mouseMove(viewport, at);
    QTest::mouseMove(viewport, at + QPoint(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return tip->isVisible(); }));
    EXPECT_EQ(tip->GetWindowText(), QStringLiteral("GOAL"));
    // Under the picture, in the main window's coordinates.
    const QRect icon = strip().GetItemRect(1, LVIR_ICON);
    const QPoint iconInWindow = viewport->mapTo(tip->parentWidget(), icon.topLeft());
    EXPECT_EQ(tip->geometry().topLeft(), iconInWindow + QPoint(14, icon.height() + 33));
    EXPECT_EQ(tip->width(), std::max(icon.width() - 24, 100));

    // On a label the box goes.
    QTest::mouseMove(viewport, LabelCentre(1));
    ProcessEvents();
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(tip->m_pTimer, nullptr);
}

TEST_F(StripTest, InsertTheFrameOnScreenPausedAndPlaying)
{
    Open(m_video);
    // Before every key frame, between two, after all of them, and on one (nothing happens).
    for (std::int64_t frame : {4, 41, 57, 30}) {
        player().SeekToFrame(frame);
        ProcessEvents();
        QTest::keyClick(strip().viewport(), Qt::Key_Insert, Qt::ControlModifier);
        ProcessEvents();
    }
    EXPECT_EQ(Frames(), (std::vector<std::int64_t> {4, 10, 30, 41, 50, 57}));
    EXPECT_EQ(strip().m_nKeyFrameCount, 6);
    EXPECT_EQ(strip().GetKeyFrameItem(0)->m_strLabel, QStringLiteral("..."));

    // While playing: the key frame is the frame the player shows at that moment.
    player().SeekToFrame(12);
    player().PlayPause();
    QTest::qWait(300);
    ASSERT_TRUE(player().m_bPlaying);
    const std::int64_t onScreen = ReadFrameCode(player().VideoFrame());
    ASSERT_GT(onScreen, 12);
    QTest::keyClick(strip().viewport(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_TRUE(player().m_bPlaying);
    const std::vector<std::int64_t> frames = Frames();
    if (player().m_bPlaying)
        player().PlayPause();
    ASSERT_EQ(frames.size(), 7u);
    std::int64_t inserted = -1;
    for (std::int64_t frame : frames) {
        if (frame != 4 && frame != 10 && frame != 30 && frame != 41 && frame != 50 && frame != 57)
            inserted = frame;
    }
    EXPECT_EQ(inserted, onScreen);
    ExpectPicturesShowTheirFrames();
    EXPECT_TRUE(dialogs().messages().empty());
}

TEST_F(StripTest, RemoveAsksAndDeletesThePictures)
{
    Open(m_video);
    ASSERT_EQ(strip().GetItemCount(), 3);
    Click(IconCentre(0));
    Click(IconCentre(2), Qt::ControlModifier);
    ASSERT_EQ(strip().GetSelectedCount(), 2);
    strip().setFocus();
    ProcessEvents();
    ASSERT_EQ(app().m_pMainFrame->GetActiveView(), &strip());

    dialogs().answerMessage(IDNO);
    QTest::keyClick(strip().viewport(), Qt::Key_Delete);
    ProcessEvents();
    ASSERT_EQ(dialogs().messageTexts(), QStringList({QStringLiteral("Remove key frame(s)?")}));
    EXPECT_EQ(strip().GetItemCount(), 3);

    dialogs().answerMessage(IDYES);
    QTest::keyClick(strip().viewport(), Qt::Key_Delete);
    ProcessEvents();
    EXPECT_EQ(Frames(), (std::vector<std::int64_t> {30}));
    EXPECT_EQ(strip().m_nKeyFrameCount, 1);
    EXPECT_FALSE(QFile::exists(picture(10)));
    EXPECT_FALSE(QFile::exists(picture(50)));
    EXPECT_TRUE(QFile::exists(picture(30)));
    // The file follows at the next save.
    EXPECT_EQ(ReadAll(keyFile()), QByteArray("10 Cover image\r\n10 ...\r\n30 ...\r\n50 ...\r\n"));

    // With the viewer active, Delete is not the strip's; its own button still is.
    Click(IconCentre(0));
    player().setFocus();
    ProcessEvents();
    ASSERT_NE(app().m_pMainFrame->GetActiveView(), &strip());
    const qsizetype asked = dialogs().messageTexts().size();
    QTest::keyClick(&player(), Qt::Key_Delete);
    ProcessEvents();
    EXPECT_EQ(strip().GetItemCount(), 1);
    app().m_pMainFrame->UpdateCommandUI();
    QAction *remove = app().m_pMainFrame->Action(ID_KEYFRAME_REMOVE);
    ASSERT_TRUE(remove->isEnabled());
    dialogs().answerMessage(IDYES);
    remove->trigger();
    ProcessEvents();
    EXPECT_EQ(dialogs().messageTexts().size(), asked + 1);
    EXPECT_EQ(strip().GetItemCount(), 0);
    EXPECT_FALSE(QFile::exists(picture(30)));
    Close();
    EXPECT_EQ(ReadAll(keyFile()), QByteArray("10 Dummy\r\n"));
}

TEST_F(StripTest, ADamagedFileKeepsTheRecordsBeforeTheBadLine)
{
    const QByteArray damaged("7 Dummy\r\n12 first\r\n40 second\r\n#garbage\r\n55 after\r\n");
    QFile::remove(keyFile());
    {
        QFile out(keyFile());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(damaged);
    }
    // A damaged picture and a missing one are taken again from the video.
    {
        QFile bad(picture(12));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a jpeg");
    }
    Open(m_video);
    EXPECT_EQ(dialogs().messageTexts(), QStringList({kWrongFormat}));
    EXPECT_EQ(Frames(), (std::vector<std::int64_t> {12, 40}));
    EXPECT_EQ(strip().m_nCoverFrame, 7);
    ExpectPicturesShowTheirFrames();
    // Reading wrote nothing over the file; the next save rewrites it from the strip.
    EXPECT_EQ(ReadAll(keyFile()), damaged);
    Close();
    EXPECT_EQ(ReadAll(keyFile()), QByteArray("7 Dummy\r\n12 first\r\n40 second\r\n"));
}

TEST_F(StripTest, AnUnreadableFileReportsAndStaysEmpty)
{
    // A folder in place of the key-frame file: the default cannot be written either.
    ASSERT_TRUE(QDir().mkpath(keyFile()));
    Open(m_video);
    EXPECT_EQ(dialogs().messageTexts(),
        QStringList({QStringLiteral("Cannot read key frame file.\nCheck the video information "
                                    "directory in \"Preferences / Key frame\"")}));
    EXPECT_EQ(strip().GetItemCount(), 0);
    Close();
    EXPECT_TRUE(QFileInfo(keyFile()).isDir());
}

TEST_F(StripTest, CoverFollowsTheFrameOnScreenAndTheStillFollows)
{
    Open(m_video);
    player().SeekToFrame(25);
    ProcessEvents();
    app().m_pMainFrame->OnCommand(ID_KEYFRAME_COVER);
    ProcessEvents();
    EXPECT_EQ(strip().m_nCoverFrame, 25);
    EXPECT_TRUE(ReadAll(keyFile()).startsWith("25 Dummy\r\n"));
    EXPECT_EQ(ReadFrameCode(QImage(still(m_video), "JPEG")), 25);
}

TEST_F(StripTest, SaveKeyFramesAsWritesEachSelectedFrame)
{
    Open(m_video);
    ASSERT_EQ(strip().GetItemCount(), 3);
    Click(IconCentre(0));
    Click(IconCentre(2), Qt::ControlModifier);
    const QString out = m_root.file(QStringLiteral("out"));
    QDir().mkpath(out);
    dialogs().answerFile(out + QStringLiteral("/frames.bmp"), 1);
    app().m_pMainFrame->OnCommand(ID_FILE_SAVEKEYFRAMESAS);
    ProcessEvents();
    ASSERT_FALSE(dialogs().fileRequests().empty());
    EXPECT_EQ(dialogs().fileRequests().back().caption, QStringLiteral("Save selected image(s) as"));
    EXPECT_EQ(dialogs().fileRequests().back().fileName, QStringLiteral("clip.jpg"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files),
        QStringList({QStringLiteral("frames10.bmp"), QStringLiteral("frames50.bmp")}));
    EXPECT_EQ(ReadFrameCode(QImage(out + QStringLiteral("/frames10.bmp"))), 10);
    EXPECT_EQ(ReadFrameCode(QImage(out + QStringLiteral("/frames50.bmp"))), 50);
}

} // namespace

TEST_F(StripTest, PreferencesThatChangeTheStripKeepItsEditsAndReloadIt)
{
    Open(m_video);
    ASSERT_EQ(Frames(), (std::vector<std::int64_t> {10, 30, 50}));
    auto removeFirst = [&] {
        // The window is active again once the sheet has gone, as it is on a desktop.
        app().m_pMainFrame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app().m_pMainFrame));
        Click(IconCentre(0));
        strip().setFocus();
        ProcessEvents();
        dialogs().answerMessage(IDYES);
        QTest::keyClick(strip().viewport(), Qt::Key_Delete);
        ProcessEvents();
    };
    removeFirst();
    ASSERT_EQ(Frames(), (std::vector<std::int64_t> {30, 50}));

    // A new key-frame height: the strip is saved, emptied, laid out anew and read back.
    withSheet(*app().m_pMainFrame, [&](CPreferencesSheet &sheet) {
        clickTab(sheet, 3);
        type(sheet.m_keyFramesPage->m_editHeight, QStringLiteral("120"));
        clickOk(sheet);
    });
    EXPECT_EQ(app().m_pSettings->frame.height, 120);
    EXPECT_EQ(Frames(), (std::vector<std::int64_t> {30, 50}));
    EXPECT_EQ(app().m_pMainFrame->m_wndSplitStrip->PaneSize(0), 120 + 65);
    EXPECT_FALSE(ReadAll(keyFile()).contains("\r\n10 "));

    // A strip height change alone reloads the strip too, without losing what was not saved.
    removeFirst();
    ASSERT_EQ(Frames(), (std::vector<std::int64_t> {50}));
    withSheet(*app().m_pMainFrame, [&](CPreferencesSheet &sheet) {
        clickTab(sheet, 1);
        type(sheet.m_playerPage->m_editStripHeight, QStringLiteral("40"));
        clickOk(sheet);
    });
    EXPECT_EQ(app().m_pSettings->player.strip_height, 40);
    EXPECT_EQ(Frames(), (std::vector<std::int64_t> {50}));
    // Only the two questions: no key-frame file went missing on the way.
    EXPECT_EQ(dialogs().messageTexts(), QStringList(2, QStringLiteral("Remove key frame(s)?")));
}

namespace {

const QString kCannotWrite = QStringLiteral(
    "Cannot write key frame file.\nThe key frames and labels of this video are not saved.\n"
    "Check the video information directory in \"Preferences / Key frame\"");

// The files of a folder, temporary ones included.
QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

TEST_F(StripTest, ClosingSavesWhereItCanAndSaysSoWhereItCannot)
{
    constexpr auto kReadOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    constexpr auto kOpen = kReadOnly | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    constexpr auto kFileReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    constexpr auto kFileOpen
        = kFileReadOnly | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    struct Case
    {
        const char *what;
        QFile::Permissions folder;
        QFile::Permissions file;
        rlim_t sizeLimit; // 0: none
        bool saved;
    } cases[] = {
        // No temporary file beside it: the file itself is rewritten.
        {"folder read-only, file writable", kReadOnly, kFileOpen, 0, true},
        {"folder and file read-only", kReadOnly, kFileReadOnly, 0, false},
        {"disk full", kOpen, kFileOpen, 8, false},
    };
    for (const Case &c : cases) {
        dialogs().clear();
        Open(m_video);
        ASSERT_EQ(strip().GetItemCount(), 3) << c.what;
        const QString label = QStringLiteral("kept %1").arg(QString::fromUtf8(c.what));
        EditFirstLabel(label);
        const QByteArray before = ReadAll(keyFile());
        ASSERT_FALSE(before.isEmpty());
        ASSERT_TRUE(QFile::setPermissions(keyFile(), c.file));
        ASSERT_TRUE(QFile::setPermissions(keys(), c.folder));
        {
            UnprivilegedScope unprivileged(m_root.path());
            std::unique_ptr<FileSizeLimit> full;
            if (c.sizeLimit)
                full = std::make_unique<FileSizeLimit>(c.sizeLimit);
            Close();
        }
        QFile::setPermissions(keys(), kOpen);
        QFile::setPermissions(keyFile(), kFileOpen);
        const QByteArray after = ReadAll(keyFile());
        if (c.saved) {
            EXPECT_TRUE(after.contains(label.toUtf8())) << c.what;
            EXPECT_TRUE(dialogs().messageTexts().isEmpty()) << c.what;
        } else {
            // Said once, and the file that was there is whole.
            EXPECT_EQ(after, before) << c.what;
            EXPECT_EQ(dialogs().messageTexts(), QStringList({kCannotWrite})) << c.what;
        }
        EXPECT_EQ(FilesIn(keys()), QStringList({QFileInfo(keyFile()).fileName()})) << c.what;
        QFile::remove(keyFile());
    }
}

TEST_F(StripTest, AVideoNeverTakesThePreviousVideosCoverOrStrip)
{
    const QString other = CopyClip(QStringLiteral("videos/other.avi"));
    // A cover of its own for the first video.
    Open(m_video);
    player().SeekToFrame(25);
    ProcessEvents();
    app().m_pMainFrame->OnCommand(ID_KEYFRAME_COVER);
    ProcessEvents();
    ASSERT_EQ(strip().m_nCoverFrame, 25);
    Close();

    // An empty file: no key frames, no cover.
    QFile::remove(keyFile(other));
    {
        QFile empty(keyFile(other));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    Open(m_video);
    Open(other);
    EXPECT_EQ(strip().GetItemCount(), 0);
    EXPECT_EQ(strip().m_nCoverFrame, -1);
    Close();
    EXPECT_EQ(ReadAll(keyFile(other)), QByteArray("-1 Dummy\r\n"));
    EXPECT_TRUE(dialogs().messageTexts().isEmpty());

    // A file that cannot be read is reported and left as it is, never replaced.
    const QByteArray mine("5 Dummy\r\n20 mine\r\n");
    {
        QFile file(keyFile(other));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(mine);
    }
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
        | QFile::ExeOther;
    QFile::setPermissions(keys(), all);
    QFile::setPermissions(cache(), all);
    QFile::setPermissions(
        keyFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
    ASSERT_TRUE(QFile::setPermissions(keyFile(other), QFileDevice::Permissions()));
    Open(m_video);
    {
        UnprivilegedScope unprivileged(m_root.path());
        Open(other);
        EXPECT_EQ(strip().GetItemCount(), 0);
        EXPECT_EQ(strip().m_nCoverFrame, -1);
        Close();
    }
    QFile::setPermissions(keyFile(other), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(ReadAll(keyFile(other)), mine);
    EXPECT_EQ(dialogs().messageTexts(),
        QStringList({QStringLiteral("Cannot read key frame file.\nCheck the video information "
                                    "directory in \"Preferences / Key frame\"")}));

    // A video that fails to open leaves no file behind: once it opens, it gets the defaults.
    QFile::remove(keyFile(other));
    QFile::remove(other);
    m_root.write(QStringLiteral("videos/other.avi"), QByteArray(4096, 'x'));
    Open(m_video);
    app().Document()->OnOpenDocument(other);
    // The failed open ends in the background: only then does "no file behind" mean anything.
    QTRY_VERIFY_WITH_TIMEOUT(player().PendingVideo().isEmpty(), 30000);
    ProcessEvents();
    EXPECT_FALSE(player().IsVideo());
    EXPECT_FALSE(QFile::exists(keyFile(other)));
    QFile::remove(other);
    ASSERT_TRUE(QFile::copy(m_video, other));
    Open(other);
    EXPECT_EQ(Frames(), (std::vector<std::int64_t> {10, 30, 50}));
    EXPECT_EQ(strip().m_nCoverFrame, 10);
}

TEST_F(StripTest, ClipsOfOneNameInTwoFoldersKeepTheirOwnKeyFrames)
{
    const QString first = CopyClip(QStringLiteral("videos/card1/MVI_0001.avi"));
    const QString second = CopyClip(QStringLiteral("videos/card2/MVI_0001.avi"));
    Open(first);
    EditFirstLabel(QStringLiteral("card one"));
    player().SeekToFrame(25);
    ProcessEvents();
    app().m_pMainFrame->OnCommand(ID_KEYFRAME_COVER);
    ProcessEvents();
    Close();

    Open(second);
    ASSERT_EQ(strip().GetItemCount(), 3);
    EXPECT_EQ(strip().GetKeyFrameItem(0)->m_strLabel, QStringLiteral("..."));
    EXPECT_EQ(strip().m_nCoverFrame, 10);
    Close();

    Open(first);
    ASSERT_EQ(strip().GetItemCount(), 3);
    EXPECT_EQ(strip().GetKeyFrameItem(0)->m_strLabel, QStringLiteral("card one"));
    EXPECT_EQ(strip().m_nCoverFrame, 25);
    Close();
    EXPECT_NE(keyFile(first), keyFile(second));
    EXPECT_TRUE(ReadAll(keyFile(first)).contains("card one"));
    EXPECT_FALSE(ReadAll(keyFile(second)).contains("card one"));
    EXPECT_EQ(ReadFrameCode(QImage(still(first), "JPEG")), 25);
    EXPECT_TRUE(dialogs().messageTexts().isEmpty());

    // A scan lists both; a cover chosen for the second changes its entry, not the first's.
    CFileView *files = app().m_pFileView;
    if (files->m_thumbnailMode != 1)
        app().m_pMainFrame->OnCommand(ID_VIEW_THUMBNAILS);
    auto *search = app().m_pMainFrame->m_wndMainBar->m_wndSearch;
    search->setFocus();
    search->lineEdit()->clear();
    QTest::keyClicks(search->lineEdit(), QStringLiteral("MVI_0001.avi"));
    app().m_pMainFrame->OnCommand(ID_SCAN);
    QTRY_VERIFY_WITH_TIMEOUT(!files->ThumbnailRunActive(), 30000);
    ProcessEvents();
    auto entry = [&](const QString &video) {
        for (int i = 0; i < files->GetItemCount(); ++i) {
            const FileItem *item = files->GetFileItem(i);
            if (item && QDir::cleanPath(item->folder) == QFileInfo(video).absolutePath())
                return i;
        }
        return -1;
    };
    auto cell = [&](int index) {
        return files->viewport()->grab().toImage().copy(files->GetItemRect(index, LVIR_ICON));
    };
    const int firstEntry = entry(first);
    const int secondEntry = entry(second);
    ASSERT_GE(firstEntry, 0);
    ASSERT_GE(secondEntry, 0);
    const QImage firstBefore = cell(firstEntry);
    const QImage secondBefore = cell(secondEntry);
    Open(second);
    player().SeekToFrame(40);
    ProcessEvents();
    app().m_pMainFrame->OnCommand(ID_KEYFRAME_COVER);
    ProcessEvents();
    EXPECT_EQ(ReadFrameCode(QImage(still(second), "JPEG")), 40);
    EXPECT_EQ(ReadFrameCode(QImage(still(first), "JPEG")), 25);
    EXPECT_EQ(cell(firstEntry), firstBefore);
    EXPECT_NE(cell(secondEntry), secondBefore);
}

TEST_F(StripTest, WhatAnEarlierVersionKeptIsTakenOverOnFirstOpen)
{
    // The key-frame file and a picture under the clip's file name alone.
    m_root.write(QStringLiteral("keys/clip.vkf"), "7 Dummy\r\n12 old label\r\n40 ...\r\n");
    QImage marked(80, 60, QImage::Format_RGB32);
    marked.fill(Qt::magenta);
    ASSERT_TRUE(marked.save(cache() + QStringLiteral("/clip13.jpg"), "JPEG"));
    const QByteArray oldPicture = ReadAll(cache() + QStringLiteral("/clip13.jpg"));
    Open(m_video);
    ASSERT_EQ(strip().GetItemCount(), 2);
    EXPECT_EQ(strip().GetKeyFrameItem(0)->m_strLabel, QStringLiteral("old label"));
    EXPECT_EQ(strip().m_nCoverFrame, 7);
    // Moved, not taken again.
    EXPECT_EQ(ReadAll(picture(12)), oldPicture);
    EXPECT_FALSE(QFile::exists(cache() + QStringLiteral("/clip13.jpg")));
    EXPECT_FALSE(QFile::exists(keys() + QStringLiteral("/clip.vkf")));
    EXPECT_EQ(ReadFrameCode(QImage(picture(40), "JPEG")), 40);
}

TEST_F(StripTest, VideosOfOneBaseNameShowStillsOfTheirOwn)
{
    const QString avi = CopyClip(QStringLiteral("videos/a.avi"));
    const QString mpg = CopyClip(QStringLiteral("videos/a.mpg"));
    // Started again on the folder that now holds them.
    m_started.reset();
    Start();
    Open(avi);
    player().SeekToFrame(25);
    ProcessEvents();
    app().m_pMainFrame->OnCommand(ID_KEYFRAME_COVER);
    ProcessEvents();
    Close();
    EXPECT_EQ(ReadFrameCode(QImage(still(avi), "JPEG")), 25);

    // Listed anew, the other video shows its own still, from its default frame.
    m_started.reset();
    Start();
    CFileView *files = app().m_pFileView;
    if (files->m_thumbnailMode != 1)
        app().m_pMainFrame->OnCommand(ID_VIEW_THUMBNAILS);
    QTRY_VERIFY_WITH_TIMEOUT(files->m_thumbnailMode == 1 && !files->ThumbnailRunActive(), 30000);
    ProcessEvents();
    EXPECT_EQ(ReadFrameCode(QImage(still(mpg), "JPEG")), 10);
    const int aviItem = files->FindItemByName(QStringLiteral("a.avi"));
    const int mpgItem = files->FindItemByName(QStringLiteral("a.mpg"));
    ASSERT_GE(aviItem, 0);
    ASSERT_GE(mpgItem, 0);
    // What the list shows for the two differs.
    const QImage shown = files->viewport()->grab().toImage();
    const QRect aviRect = files->GetItemRect(aviItem, LVIR_ICON);
    const QRect mpgRect = files->GetItemRect(mpgItem, LVIR_ICON);
    ASSERT_TRUE(shown.rect().contains(aviRect) && shown.rect().contains(mpgRect));
    ASSERT_EQ(aviRect.size(), mpgRect.size());
    EXPECT_NE(shown.copy(aviRect), shown.copy(mpgRect));
}

TEST_F(StripTest, AnotherFileOrTheEndOfTheProgramStopsALongLoad)
{
    // Three hundred key frames whose pictures are all missing.
    QByteArray records("0 Dummy\r\n");
    for (int frame = 0; frame < 300; ++frame)
        records += QByteArray::number(frame) + " ...\r\n";
    const QString other = CopyClip(QStringLiteral("videos/other.avi"));
    auto picturesTaken = [&] {
        const QString prefix = QFileInfo(picture(0)).fileName().chopped(5);
        return FilesIn(cache()).filter(prefix).size();
    };
    enum class Ending { OpenAnother, Terminate };
    for (Ending ending : {Ending::OpenAnother, Ending::Terminate}) {
        m_root.write(QStringLiteral("keys/") + QFileInfo(keyFile()).fileName(), records);
        for (const QString &name : FilesIn(cache()))
            QFile::remove(cache() + QLatin1Char('/') + name);
        if (ending == Ending::Terminate)
            QuitOnTerminationSignals(app().m_pMainFrame, [this] { app().m_pMainFrame->close(); });
        ASSERT_TRUE(app().Document()->OnOpenDocument(m_video));
        // The key frames are read once the video is open.
        QTRY_VERIFY_WITH_TIMEOUT(player().PendingVideo().isEmpty(), 30000);
        ASSERT_EQ(strip().GetItemCount(), 300);
        if (ending == Ending::OpenAnother) {
            Open(other);
            EXPECT_EQ(Frames(), (std::vector<std::int64_t> {10, 30, 50}));
        } else {
            ::raise(SIGTERM);
            QTRY_VERIFY_WITH_TIMEOUT(!app().m_pMainFrame->isVisible(), 10000);
        }
        EXPECT_FALSE(strip().IsTakingPictures());
        EXPECT_LT(picturesTaken(), 300);
        // Every record stays in the file: what was not shown yet is not lost.
        EXPECT_EQ(ReadKeyFrameFile(keyFile()).items.size(), 300u);
    }
}

TEST_F(StripTest, AFailedTakeLeavesNoCacheMessageForTheNextVideo)
{
    Open(m_video);
    // The cache folder gone, a file in its place: the picture cannot be written.
    const QString away = m_root.file(QStringLiteral("cache-away"));
    ASSERT_TRUE(QDir().rename(cache(), away));
    m_root.write(QStringLiteral("cache"), "not a folder");
    player().SeekToFrame(20);
    ProcessEvents();
    QTest::keyClick(strip().viewport(), Qt::Key_Insert, Qt::ControlModifier);
    ProcessEvents();
    EXPECT_EQ(
        dialogs().messageTexts(), QStringList({QStringLiteral("Problem to make the key frame")}));
    QFile::remove(cache());
    ASSERT_TRUE(QDir().rename(away, cache()));

    const QString other = CopyClip(QStringLiteral("videos/other.avi"));
    Open(other);
    EXPECT_EQ(
        dialogs().messageTexts(), QStringList({QStringLiteral("Problem to make the key frame")}));
}
