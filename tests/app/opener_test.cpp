// The desktop's opener runs but cannot open the page: the user is told, nothing is marked as
// visited.

#include "app/aboutdlg.h"
#include "app/tovimeraapp.h"
#include "base/resource.h"
#include "panes/controls/linkstatic.h"
#include "panes/mainwnd/mainframe.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// PATH holds one fake xdg-open that exits with the given status (and nothing else, so no
// browser's own command line is found); the help page lies in a fresh data folder.
class FakeOpener
{
public:
    // The old PATH and XDG_DATA_HOME are kept before they are replaced, so the destructor can give
    // the test process its environment back.
    explicit FakeOpener(int status)
        : m_path(qgetenv("PATH"))
        , m_dataHome(qgetenv("XDG_DATA_HOME"))
    {
        QDir().mkpath(m_root.file(QStringLiteral("bin")));
        QDir().mkpath(m_root.file(QStringLiteral("share/tovimera/help")));
        m_root.write(QStringLiteral("share/tovimera/help/index.html"), "<html></html>");
        // The script writes its first argument into the file "asked" and exits with the given
        // status. asked() reads that file back.
        const QString opener = m_root.write(QStringLiteral("bin/xdg-open"),
            "#!/bin/sh\necho \"$1\" > \"" + m_root.file(QStringLiteral("asked")).toLocal8Bit()
                + "\"\nexit " + QByteArray::number(status) + "\n");
        // Without the owner's execute bit the shell script could not be run as xdg-open.
        QFile::setPermissions(opener, QFile::permissions(opener) | QFile::ExeOwner);
        // PATH is replaced rather than extended, so the fake is the only program the lookup can
        // find.
        qputenv("PATH", m_root.file(QStringLiteral("bin")).toLocal8Bit());
        // This points at the folder holding help/index.html, so the help page is found inside the
        // temporary folder.
        qputenv("XDG_DATA_HOME", m_root.file(QStringLiteral("share")).toLocal8Bit());
    }
    ~FakeOpener()
    {
        qputenv("PATH", m_path);
        qputenv("XDG_DATA_HOME", m_dataHome);
    }
    // The address the opener was given; empty when it did not run.
    QString asked() const
    {
        return QString::fromLocal8Bit(ReadAll(m_root.file(QStringLiteral("asked")))).trimmed();
    }

private:
    TempFolder m_root;
    QByteArray m_path;
    QByteArray m_dataHome;
};

struct Started
{
    explicit Started(const QString &profile)
        : app(argc, argv)
    {
        auto store = std::make_unique<ProfileStore>(profile);
        app.SetProfile(std::move(store));
        app.SetCommandLine({QStringLiteral("-Embedding")});
        started = app.InitInstance();
    }
    ~Started()
    {
        // The frame pointer is checked because a start that fails leaves no main window. Closing
        // it before ExitInstance follows the order of a normal exit.
        if (app.m_pMainFrame)
            app.m_pMainFrame->close();
        app.ExitInstance(0);
    }
    void trigger(int id)
    {
        // The enabled state of the actions is refreshed first, as the menus would do before a
        // command is chosen.
        app.m_pMainFrame->UpdateCommandUI();
        app.m_pMainFrame->Action(id)->trigger();
    }

    // These are declared before app, so they are set up before app's constructor receives them,
    // and they live as long as it does.
    int argc = 1;
    char arg0[9] = "tovimera";
    char *argv[2] = {arg0, nullptr};
    CTovimeraApp app;
    bool started = false;
};

} // namespace

TEST(Opener, HelpTopicsAndTheAboutLinkReportAnOpenerThatFails)
{
    // Each exit status of the fake opener is paired with the link result it must produce: 0 opens
    // the page, 2 means not found, and both 3 and 4 mean no association.
    const struct
    {
        int status;
        int result;
    } cases[] = {
        {0, LINK_OPENED},
        {2, LINK_FILE_NOT_FOUND},
        {3, LINK_NO_ASSOCIATION},
        {4, LINK_NO_ASSOCIATION},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        ScriptedDialogs dialogs;
        TempFolder folder;
        FakeOpener opener(c.status);
        Started started(folder.file(QStringLiteral("p.conf")));
        ASSERT_TRUE(started.started);
        // A result above 32 counts as success and expects no message. Any other result expects
        // exactly one message, the text for that error.
        const QStringList expected
            = c.result > 32 ? QStringList() : QStringList {LinkErrorText(c.result)};

        dialogs.clear();
        started.trigger(ID_HELP_FINDER);
        EXPECT_TRUE(opener.asked().endsWith(QStringLiteral("/help/index.html")))
            << opener.asked().toStdString();
        EXPECT_EQ(dialogs.messageTexts(), expected);

        dialogs.clear();
        // visited starts as the opposite of the expected outcome, so the check below only passes
        // if the click handler set it.
        bool visited = !(c.result > 32);
        bool clicked = false;
        // The zero-delay timer fires inside the About dialog's modal loop, which the trigger below
        // enters. If no CAboutDlg is modal, clicked stays false and the assertion fails.
        QTimer::singleShot(0, [&] {
            auto *about = qobject_cast<CAboutDlg *>(QApplication::activeModalWidget());
            if (!about)
                return;
            CLinkStatic *link = about->m_wndLink;
            QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
            clicked = true;
            visited = link->IsVisited();
            // Accepting ends the modal loop, so the trigger call can return.
            about->accept();
        });
        started.trigger(ID_APP_ABOUT);
        ASSERT_TRUE(clicked);
        EXPECT_EQ(visited, c.result > 32);
        EXPECT_EQ(dialogs.messageTexts(), expected);
    }
}
