// A path typed into the path box, on a slow mount: slowfs_shim is preloaded (see the test's
// CMake) and every file-system call under the fixture waits, once the fixture is made. The tree
// reads the levels on its reading thread, so the window goes on answering (a timer due at once
// fires) before the folder is reached; then it is selected and its files are listed.
#include "framefixture.h"

#include "panes/browser/fileview.h"
#include "panes/mainwnd/pathview.h"
#include "panes/mainwnd/shellview.h"
#include "support/screen.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using SetSlowRoot = void (*)(const char *);

class SlowWalkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setSlowRoot
            = reinterpret_cast<SetSlowRoot>(dlsym(RTLD_DEFAULT, "tovimera_slowfs_set_root"));
        ASSERT_NE(setSlowRoot, nullptr) << "slowfs_shim is not preloaded: run through ctest";
        ASSERT_TRUE(QDir(slow.path()).mkpath(QStringLiteral("a/b/c/d")));
        for (const char *name : {"a/b/c/d/one.avi", "a/b/c/d/two.avi"})
            slow.write(QString::fromLatin1(name), QByteArray("x"));
        started = std::make_unique<StartedApp>(fast.path());
        ASSERT_TRUE(started->started());
        ASSERT_TRUE(started->ShowActive(900, 600));
        ASSERT_EQ(app().m_strCurrentDir, fast.path());
        setSlowRoot(QFile::encodeName(slow.path()).constData());
    }
    void TearDown() override
    {
        if (setSlowRoot)
            setSlowRoot(nullptr);
    }

    CTovimeraApp &app() { return started->app(); }
    CShellView &tree() { return *app().m_pShellView; }
    CFileView &list() { return *app().m_pFileView; }
    QLineEdit &box() { return app().m_pPathView->Edit(); }
    QString current() { return CShellView::ItemPath(tree().currentItem()); }

    // Types the path and presses Enter; true when a timer due at once fired before Enter's
    // work had ended in the tree (the folder reached or the message given).
    bool typeAndEnterAnswering(const QString &path)
    {
        box().clear();
        QTest::keyClicks(&box(), path);
        const QString before = current();
        const size_t messages = started->dialogs.messages().size();
        bool answered = false;
        QTimer::singleShot(0, &box(), [&] {
            answered = current() == before && started->dialogs.messages().size() == messages;
        });
        QTest::keyClick(&box(), Qt::Key_Return);
        ProcessEvents();
        return answered;
    }

    SetSlowRoot setSlowRoot = nullptr;
    TempFolder slow;
    TempFolder fast;
    std::unique_ptr<StartedApp> started;
};

} // namespace

TEST_F(SlowWalkTest, TypedPathIsWalkedWhileTheWindowAnswersThenItsFilesAreShown)
{
    const QString deep = slow.file(QStringLiteral("a/b/c/d"));
    EXPECT_TRUE(typeAndEnterAnswering(deep));
    ASSERT_TRUE(WaitUntil([&] { return current() == deep; }, 60000));
    ASSERT_TRUE(WaitUntil([&] { return !list().ListingRunActive(); }, 60000));
    EXPECT_TRUE(started->dialogs.messages().empty());
    EXPECT_EQ(app().m_strCurrentDir, deep);
    EXPECT_EQ(box().text(), deep);
    // Read, not opened: the folder the walk ends in has its level, the tree shows it selected.
    EXPECT_TRUE(CShellView::IsExpandedOnce(tree().currentItem()));
    QStringList names;
    for (int i = 0; i < list().GetItemCount(); ++i) {
        if (const FileItem *item = list().GetFileItem(i); item && !item->isDir)
            names << item->name;
    }
    EXPECT_EQ(names, (QStringList {QStringLiteral("one.avi"), QStringLiteral("two.avi")}));
    // The names are on screen: each label is more than its background.
    PaintPending();
    for (int i = 0; i < list().GetItemCount(); ++i) {
        const FileItem *item = list().GetFileItem(i);
        if (!item || item->isDir)
            continue;
        const QImage label = ShownPixels(*list().viewport(), list().GetItemRect(i, LVIR_LABEL));
        ASSERT_FALSE(label.isNull());
        const int background = CountPixels(label, label.pixel(label.width() - 1, 0));
        EXPECT_GT(label.width() * label.height() - background, 20) << item->name.toStdString();
    }
}

TEST_F(SlowWalkTest, MissingPathGivesTheMessageWhileTheWindowAnswers)
{
    const QString missing = slow.file(QStringLiteral("a/b/missing"));
    EXPECT_TRUE(typeAndEnterAnswering(missing));
    ASSERT_TRUE(WaitUntil([&] { return !started->dialogs.messages().empty(); }, 60000));
    ProcessEvents();
    ASSERT_EQ(started->dialogs.messages().size(), 1u);
    const ScriptedDialogs::Message &message = started->dialogs.messages().front();
    EXPECT_EQ(message.text, missing);
    EXPECT_EQ(message.caption, QStringLiteral("Folder not found"));
    EXPECT_EQ(message.icon, MessageIcon::Error);
    EXPECT_EQ(app().m_strCurrentDir, fast.path());
    EXPECT_EQ(current(), fast.path());
    EXPECT_EQ(box().text(), missing); // the box keeps the typed text
}
