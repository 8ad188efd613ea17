// The keys every viewer shares, pressed in the running program: Space / Page Down and
// Backspace / Page Up step through the media, Home / End go to the first and the last, F11
// fills the screen and Esc gives the window back. A text box keeps its own keys.
#include "framefixture.h"

#include "base/resource.h"
#include "panes/browser/fileview.h"
#include "panes/mainwnd/pathview.h"
#include "panes/viewer/player.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every test gets a fresh folder holding four pictures and the program started on it, with its
// window shown and active so that key clicks reach the focused widget.
class ViewerKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list order a, b, c, d gives the first and last files the Home and End rows expect.
        // Each file gets its own hue: 'a' is 97, and 97 × 20 % 360 = 140, so 'b' gets 160, 'c' 180
        // and 'd' 200.
        for (const char *name : {"a.png", "b.png", "c.png", "d.png"}) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(name[0] * 20 % 360, 200, 200));
            ASSERT_TRUE(image.save(folder.file(QString::fromLatin1(name))));
        }
        // The pictures are saved before the program is started on the folder.
        started = std::make_unique<StartedApp>(folder.path());
        ASSERT_TRUE(started->started());
        // Boxes recorded while the program started are dropped, so each test sees only the ones it
        // causes.
        started->dialogs.clear();
        ASSERT_TRUE(started->ShowActive(1000, 700));
    }

    CMainFrame &frame() { return started->frame(); }
    CFileView &list() { return *started->app().m_pFileView; }
    QString shown() const { return started->app().m_strDocName; }

    // Selects the file the way a click in the list would, then checks that the viewer shows it. An
    // ASSERT failure here leaves only this helper, not the test that called it.
    void OpenFromTheList(const char *name)
    {
        const int index = list().FindItemByName(QString::fromLatin1(name));
        ASSERT_GE(index, 0);
        // The item is marked both selected and focused; the same flags serve as the mask.
        list().SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ProcessEvents();
        ASSERT_EQ(shown(), QString::fromLatin1(name));
    }

    TempFolder folder;
    std::unique_ptr<StartedApp> started;
};

} // namespace

// Each row is one key press and the file it must show next, starting from b.png. The last three
// rows check that the ends do not wrap around.
TEST_F(ViewerKeys, SpacePagesBackspaceHomeAndEndStepThroughTheMedia)
{
    OpenFromTheList("b.png");
    const struct
    {
        Qt::Key key;
        const char *shows;
    } rows[] = {
        {Qt::Key_Space, "c.png"},
        {Qt::Key_PageDown, "d.png"},
        {Qt::Key_Backspace, "c.png"},
        {Qt::Key_PageUp, "b.png"},
        {Qt::Key_Home, "a.png"},
        {Qt::Key_End, "d.png"},
        {Qt::Key_Space, "d.png"}, // the last stays
        {Qt::Key_Home, "a.png"},
        {Qt::Key_Backspace, "a.png"}, // the first stays
    };
    // The same rows run twice: once with focus on the player and once on the file list. Each pass
    // reopens b.png, because the previous pass ends on a.png.
    for (QWidget *target : {static_cast<QWidget *>(started->app().m_pPlayer),
             static_cast<QWidget *>(&list())}) {
        OpenFromTheList("b.png");
        target->setFocus();
        for (const auto &row : rows) {
            QTest::keyClick(target, row.key);
            ProcessEvents();
            EXPECT_EQ(shown(), QString::fromLatin1(row.shows))
                << QKeySequence(row.key).toString().toStdString() << " on "
                << target->metaObject()->className();
        }
    }
}

// The path box keeps these keys for editing. Starting from "abc" with the cursor at 3, Backspace
// gives "ab", Home moves to 0, Space gives " ab", End and then 1 give " ab1". The viewer stays on
// b.png and the player is not zoomed.
TEST_F(ViewerKeys, ThePathBoxKeepsBackspaceSpaceHomeAndEnd)
{
    OpenFromTheList("b.png");
    QLineEdit &box = started->app().m_pPathView->Edit();
    box.setFocus();
    box.setText(QStringLiteral("abc"));
    box.setCursorPosition(3);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Home);
    QTest::keyClick(&box, Qt::Key_Space);
    QTest::keyClick(&box, Qt::Key_End);
    QTest::keyClick(&box, Qt::Key_1);
    ProcessEvents();
    EXPECT_EQ(box.text(), QStringLiteral(" ab1"));
    EXPECT_EQ(shown(), QStringLiteral("b.png"));
    EXPECT_FALSE(started->app().m_pPlayer->Geometry().IsZoomed());
}

TEST_F(ViewerKeys, F11FillsTheScreenAndEscGivesTheWindowBack)
{
    OpenFromTheList("b.png");
    CPlayer &player = *started->app().m_pPlayer;
    player.setFocus();
    // The width is taken before full screen so the round trip can be checked for exactly the same
    // width.
    const int viewerWidth = player.width();
    QTest::keyClick(&player, Qt::Key_F11);
    ProcessEvents();
    EXPECT_TRUE(frame().windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(player.m_bFullWindow);
    EXPECT_GT(player.width(), viewerWidth);
    EXPECT_TRUE(frame().Action(ID_VIEW_FULLSCREEN)->isChecked());

    QTest::keyClick(&player, Qt::Key_Escape);
    ProcessEvents();
    EXPECT_FALSE(frame().windowState() & Qt::WindowFullScreen);
    EXPECT_FALSE(player.m_bFullWindow);
    EXPECT_EQ(player.width(), viewerWidth);

    // F11 twice is the same round trip.
    QTest::keyClick(&player, Qt::Key_F11);
    ProcessEvents();
    EXPECT_TRUE(frame().windowState() & Qt::WindowFullScreen);
    QTest::keyClick(&player, Qt::Key_F11);
    ProcessEvents();
    EXPECT_FALSE(frame().windowState() & Qt::WindowFullScreen);
    EXPECT_FALSE(player.m_bFullWindow);
}

TEST_F(ViewerKeys, EveryKeyIsListedInTheHelpPage)
{
    // The help page is read from the source tree, not from the built program.
    QFile page(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../../resources/help/index.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    const QString help = QString::fromUtf8(page.readAll());
    // The first cells of the Keys table, each a list of keys.
    const qsizetype start = help.indexOf(QStringLiteral("<h2>Keys</h2>"));
    ASSERT_GE(start, 0);
    // The table runs from the Keys heading to the first closing table tag after it.
    const QString table = help.mid(start, help.indexOf(QStringLiteral("</table>"), start) - start);
    QStringList listed;
    static const QRegularExpression cell(QStringLiteral("<tr><td>([^<]*)</td>"));
    for (auto it = cell.globalMatch(table); it.hasNext();) {
        for (QString key : it.next().captured(1).split(QLatin1Char(','))) {
            key = key.trimmed();
            // Only the name before " (or " is kept, so "+ (or =)" lists "+" alone. That is why "="
            // is added by hand below.
            key = key.section(QStringLiteral(" (or "), 0, 0);
            listed << key;
        }
    }
    listed << QStringLiteral("="); // "+ (or =)"
    int keys = 0;
    for (QAction *action : frame().actions()) {
        for (const QKeySequence &sequence : action->shortcuts()) {
            // Shortcuts are written in portable text and then brought to the help page's spelling.
            // For example, "Num+PgDown" becomes "Page Down".
            QString key = sequence.toString(QKeySequence::PortableText);
            // The keypad's keys are the same keys to the reader.
            key.remove(QStringLiteral("Num+"));
            key.replace(QStringLiteral("PgDown"), QStringLiteral("Page Down"));
            key.replace(QStringLiteral("PgUp"), QStringLiteral("Page Up"));
            EXPECT_TRUE(listed.contains(key))
                << key.toStdString() << " of " << action->text().toStdString();
            ++keys;
        }
    }
    // The count keeps the check from passing when the frame offers no shortcuts.
    EXPECT_GE(keys, 40);
}
