/*
 * Start-up tests. The first starts on an empty profile and checks that the default samples folder
 * is selected and that both tooltips exist until exit. It also checks that exit writes every
 * option, with its default text, into group "1" of the INI profile, together with the window
 * placement keys. The second starts on a missing folder and checks the "Folder not found" message
 * and the fall-back to "/".
 */
#include "framefixture.h"

#include "base/settings.h"
#include "panes/controls/tooltip.h"
#include "panes/mainwnd/shellview.h"
#include "platform/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

TEST(StartUp, EmptyProfileStartsAndExitWritesEveryOptionWithItsDefault)
{
    // The default start folder is the program folder's "samples".
    const DefaultFolders folders = ComputeDefaultFolders(QCoreApplication::applicationFilePath());
    // The samples folder is created only when missing, and is removed afterwards only in that
    // case.
    const bool madeSamples = !QDir(folders.samples).exists();
    if (madeSamples) {
        ASSERT_TRUE(QDir().mkpath(folders.samples));
    }

    StartedApp started;
    {
        ASSERT_TRUE(started.started());
        EXPECT_TRUE(started.dialogs.messages().empty());
        EXPECT_EQ(started.app().m_strCurrentDir, folders.samples);
        EXPECT_EQ(CShellView::ItemPath(started.app().m_pShellView->currentItem()), folders.samples);
        EXPECT_NE(started.app().m_pFrameToolTip, nullptr);
        EXPECT_NE(started.app().m_pFileToolTip, nullptr);
        // Exit deletes both tooltips and writes the profile that the rest of the test reads.
        started.exit();
        EXPECT_EQ(started.app().m_pFrameToolTip, nullptr);
        EXPECT_EQ(started.app().m_pFileToolTip, nullptr);
    }
    if (madeSamples)
        QDir(folders.samples).removeRecursively();

    const Settings defaults = DefaultSettings(folders);
    QSettings written(started.profilePath(), QSettings::IniFormat);
    written.beginGroup(QStringLiteral("1"));
    int options = 0;
    for (const OptionInfo &option : OptionTable()) {
        QString expected;
        ASSERT_TRUE(GetOptionText(defaults, folders.samples, option.key, expected)) << option.key;
        EXPECT_EQ(written.value(QString::fromLatin1(option.key)).toString(), expected)
            << option.key;
        ++options;
    }
    // 42 must equal the number of entries in OptionTable, so adding or removing an option means
    // changing this count.
    EXPECT_EQ(options, 42);
    for (const char *key : {"flags", "showCmd", "x1", "y1", "x2", "y2"})
        EXPECT_TRUE(written.contains(QString::fromLatin1(key))) << key;
}

TEST(StartUp, MissingStartFolderShowsFolderNotFoundThenSelectsTheRoot)
{
    TempFolder folder;
    const QString gone = folder.file(QStringLiteral("gone"));
    StartedApp started(gone);
    ASSERT_TRUE(started.started());
    ASSERT_EQ(started.dialogs.messages().size(), 1u);
    EXPECT_EQ(started.dialogs.messages().front().text, gone);
    EXPECT_EQ(started.dialogs.messages().front().caption, QStringLiteral("Folder not found"));
    // After the message, the root "/" becomes the current folder.
    EXPECT_EQ(started.app().m_strCurrentDir, QStringLiteral("/"));
}
