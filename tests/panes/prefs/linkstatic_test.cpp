/*
 * Tests CLinkStatic and the help commands: splitting a desktop Exec line into a browser command,
 * error texts, mirroring of text and address, hover and visited colours, and what a click does.
 * FakeDesktop points PATH and the XDG data folders at a temporary folder and unsets the browser
 * variables. It restores them when destroyed, so each test controls which default browser is
 * found. Fake browsers are shell scripts that write their arguments to a .part file and rename it,
 * so polling sees only a complete record. Modal dialogs are inspected by QTimer::singleShot(0)
 * callbacks, which run inside the dialog's own event loop while trigger() blocks.
 */
#include "panes/mainwnd/framefixture.h"

#include "app/aboutdlg.h"
#include "base/resource.h"
#include "panes/controls/linkstatic.h"
#include "platform/colorref.h"
#include "support/screen.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The desktop as the link sees it: PATH and the XDG data folders point into a fresh folder and
// no browser is named in the environment, so no real browser is ever started.
class FakeDesktop
{
public:
    // All five variables are saved before anything is changed, so the destructor can put them
    // back.
    FakeDesktop()
        : m_path(qgetenv("PATH"))
        , m_dataHome(qgetenv("XDG_DATA_HOME"))
        , m_dataDirs(qgetenv("XDG_DATA_DIRS"))
        , m_browser(qgetenv("BROWSER"))
        , m_defaultBrowser(qgetenv("DEFAULT_BROWSER"))
    {
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
        QDir().mkpath(m_root.file(QStringLiteral("bin")));
        QDir().mkpath(m_root.file(QStringLiteral("share/applications")));
        qputenv("PATH", m_root.file(QStringLiteral("bin")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_root.file(QStringLiteral("share")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", m_root.file(QStringLiteral("share")).toLocal8Bit());
    }
    ~FakeDesktop()
    {
        qputenv("PATH", m_path);
        qputenv("XDG_DATA_HOME", m_dataHome);
        qputenv("XDG_DATA_DIRS", m_dataDirs);
        // The browser pair goes through restore, which removes a variable that was absent instead
        // of setting it to an empty value.
        restore("BROWSER", m_browser);
        restore("DEFAULT_BROWSER", m_defaultBrowser);
    }

    // The scripts run with the program's PATH, which holds only the fake tools.
    void script(const QString &name, const QByteArray &body) const
    {
        // Each script resets its own PATH to the system folders, so echo and mv resolve even
        // though the program's PATH holds only the fake bin folder.
        const QString path = m_root.write(
            QStringLiteral("bin/") + name, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + body);
        // The owner-execute bit is added, so the file can be run as a program.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }
    // xdg-mime names a desktop entry whose Exec line is given.
    void defaultBrowser(const QByteArray &exec) const
    {
        // The fake xdg-mime prints the entry name for any query, and that entry's Exec line
        // carries the given command, so a click runs it.
        script(QStringLiteral("xdg-mime"), "echo fakebrowser.desktop\n");
        m_root.write(QStringLiteral("share/applications/fakebrowser.desktop"),
            "[Desktop Entry]\nType=Application\nName=Fake\nExec=" + exec + "\n");
    }
    QString file(const QString &name) const { return m_root.file(name); }

private:
    static void restore(const char *name, const QByteArray &value)
    {
        // A null value means the variable was unset, whereas an empty but non-null value was set
        // to empty.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    TempFolder m_root;
    QByteArray m_path;
    QByteArray m_dataHome;
    QByteArray m_dataDirs;
    QByteArray m_browser;
    QByteArray m_defaultBrowser;
};

void click(QWidget &widget)
{
    // The click lands at the centre, so the widget needs a non-zero size; callers resize it to
    // sizeHint first.
    QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center());
}

} // namespace

// The Exec line is cut at the first field code and the address appended as one argument, even with
// its space. For "\"/opt/my browser/run\" --x %U --y", the quoted path stays whole and "--y" is
// dropped. "--url=%f" keeps "--url=" as its own argument. With no field code, the address goes
// last. An empty line gives an empty list.
TEST(LinkStatic, BrowserCommandLineIsCutAtTheFirstFieldCode)
{
    const QString address = QStringLiteral("https://example.org/a b");
    const struct
    {
        const char *exec;
        QStringList expected;
    } cases[] = {
        {"firefox %u", {"firefox", address}},
        {"browser --new-window", {"browser", "--new-window", address}},
        {"\"/opt/my browser/run\" --x %U --y", {"/opt/my browser/run", "--x", address}},
        {"run --url=%f", {"run", "--url=", address}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BrowserCommandLine(QString::fromLatin1(c.exec), address), c.expected) << c.exec;
}

// Each known result number has its own sentence after a shared heading. A number without its own
// text, 7 here, gets the generic text with that number written in.
TEST(LinkStatic, ErrorTextsForResults)
{
    EXPECT_EQ(LinkErrorText(2), QStringLiteral("Unable to open hyperlink:\n\nThe specified file was not found."));
    EXPECT_EQ(LinkErrorText(31),
        QStringLiteral("Unable to open hyperlink:\n\nThere is no application associated\nwith the "
                       "given filename extension."));
    EXPECT_EQ(LinkErrorText(26), QStringLiteral("Unable to open hyperlink:\n\nA sharing violation occurred. "));
    EXPECT_EQ(LinkErrorText(7), QStringLiteral("Unable to open hyperlink:\n\nUnknown Error (7) occurred."));
}

// SubclassControl fills whichever side is missing: text alone becomes the address and tooltip, and
// an address alone becomes the text. It also underlines the font and sets a pointing-hand cursor.
TEST(LinkStatic, TextAndAddressFillEachOther)
{
    CLinkStatic ownText;
    ownText.setText(QStringLiteral("https://example.org/"));
    ownText.SubclassControl();
    EXPECT_EQ(ownText.LinkAddress(), QStringLiteral("https://example.org/"));
    EXPECT_EQ(ownText.toolTip(), QStringLiteral("https://example.org/"));
    EXPECT_TRUE(ownText.font().underline());
    EXPECT_EQ(ownText.cursor().shape(), Qt::PointingHandCursor);

    CLinkStatic ownAddress;
    ownAddress.SetLinkAddress(QStringLiteral("https://example.net/"));
    ownAddress.SubclassControl();
    EXPECT_EQ(ownAddress.text(), QStringLiteral("https://example.net/"));
}

TEST(LinkStatic, HoverColourWhileTheMouseIsOver)
{
    CLinkStatic link;
    link.setText(QStringLiteral("link"));
    link.SubclassControl();
    EXPECT_EQ(link.TextColor(), 0x00EE0000u);
    // Enter and Leave are sent straight to the widget, so no real mouse or shown window is needed.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&link, &enter);
    EXPECT_TRUE(link.IsHovering());
    EXPECT_EQ(link.TextColor(), link.m_crHoverColour);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    EXPECT_FALSE(link.IsHovering());
    // After the mouse leaves, the visited flag decides the colour.
    link.MarkVisited(true);
    EXPECT_EQ(link.TextColor(), 0x008B1A55u);
}

TEST(LinkStatic, ClickWithoutABrowserReportsAndClearsVisited)
{
    // No xdg-mime script and no browser variable exist here, so no browser can be found for the
    // link.
    FakeDesktop desktop;
    ScriptedDialogs dialogs;
    CLinkStatic link;
    link.setText(QStringLiteral("https://example.org/"));
    link.SubclassControl();
    link.MarkVisited(true);
    link.resize(link.sizeHint());
    click(link);
    // A failed open clears the visited flag, which sets the colour back to the plain link colour.
    EXPECT_FALSE(link.IsVisited());
    EXPECT_EQ(link.TextColor(), link.m_crLinkColour);
    EXPECT_EQ(dialogs.messageTexts(), QStringList{LinkErrorText(LINK_NO_ASSOCIATION)});
}

TEST(LinkStatic, ClickStartsTheDefaultBrowserWithTheAddressAppended)
{
    FakeDesktop desktop;
    const QString record = desktop.file(QStringLiteral("arguments"));
    // One argument per line goes into the .part file, which is then renamed, so the poll below
    // never reads it half written.
    desktop.script(QStringLiteral("recorder"),
        "for a in \"$@\"; do echo \"$a\"; done > \"" + record.toLocal8Bit() + ".part\"\n"
        "mv \"" + record.toLocal8Bit() + ".part\" \"" + record.toLocal8Bit() + "\"\n");
    // This Exec has no field code, so the address is appended after "--new".
    desktop.defaultBrowser(desktop.file(QStringLiteral("bin/recorder")).toLocal8Bit() + " --new");
    ScriptedDialogs dialogs;
    CLinkStatic link;
    link.SetLinkAddress(QStringLiteral("https://example.org/page"));
    link.setText(QStringLiteral("Our page"));
    link.SubclassControl();
    link.resize(link.sizeHint());
    click(link);
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_TRUE(link.IsVisited());
    // The browser runs as its own process, so the record is polled for up to ten seconds.
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(record) && waited.elapsed() < 10000)
        QTest::qWait(20);
    EXPECT_EQ(ReadAll(record), QByteArray("--new\nhttps://example.org/page\n"));
}

TEST(Help, AboutBoxLinksAndAMissingHelpPageGetsAMessage)
{
    StartedApp started;
    ASSERT_TRUE(started.started());
    QString title;
    QString version;
    // If the modal widget is not the About box, the callback returns at once and the title stays
    // empty, so the check after trigger fails.
    QTimer::singleShot(0, [&] {
        auto *about = qobject_cast<CAboutDlg *>(QApplication::activeModalWidget());
        if (!about)
            return;
        title = about->windowTitle();
        EXPECT_EQ(about->m_wndLink->objectName(), QStringLiteral("1085"));
        EXPECT_FALSE(about->m_wndLink->LinkAddress().isEmpty());
        for (QLabel *label : about->findChildren<QLabel *>()) {
            if (label->text().startsWith(QStringLiteral("Tovimera Version")))
                version = label->text();
        }
        about->accept();
    });
    started.frame().Action(ID_APP_ABOUT)->trigger();
    EXPECT_EQ(title, QStringLiteral("About Tovimera"));
    EXPECT_EQ(version, QStringLiteral("Tovimera Version 1.1.1"));

    QString credits;
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<CCreditsDlg *>(QApplication::activeModalWidget())) {
            credits = box->windowTitle();
            box->accept();
        }
    });
    started.frame().Action(ID_HELP_CREDITS)->trigger();
    EXPECT_EQ(credits, QStringLiteral("Credits"));

    // No help page anywhere: Help Topics says so.
    FakeDesktop desktop;
    started.dialogs.clear();
    ASSERT_TRUE(FindHelpPage().isEmpty());
    started.frame().Action(ID_HELP_FINDER)->trigger();
    EXPECT_EQ(started.dialogs.messageTexts(), QStringList{LinkErrorText(LINK_FILE_NOT_FOUND)});

    // The shipped page is opened in the default browser.
    QDir().mkpath(desktop.file(QStringLiteral("share/tovimera/help")));
    // An empty page under the fake data home's help folder is enough for it to be found.
    const QString page = desktop.file(QStringLiteral("share/tovimera/help/index.html"));
    QFile(page).open(QIODevice::WriteOnly);
    const QString record = desktop.file(QStringLiteral("arguments"));
    desktop.script(QStringLiteral("recorder"),
        "echo \"$1\" > \"" + record.toLocal8Bit() + ".part\"; mv \"" + record.toLocal8Bit()
            + ".part\" \"" + record.toLocal8Bit() + "\"\n");
    // The %u field code makes the page's file URL the recorder's first argument.
    desktop.defaultBrowser(desktop.file(QStringLiteral("bin/recorder")).toLocal8Bit() + " %u");
    started.dialogs.clear();
    started.frame().Action(ID_HELP_FINDER)->trigger();
    EXPECT_TRUE(started.dialogs.messages().empty());
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(record) && waited.elapsed() < 10000)
        QTest::qWait(20);
    // trimmed drops the newline that echo adds.
    EXPECT_EQ(ReadAll(record).trimmed(), QUrl::fromLocalFile(page).toString().toLocal8Bit());
}

TEST(Help, TheAboutBoxLinkTakesOnlyTheWidthOfItsText)
{
    StartedApp started;
    ASSERT_TRUE(started.started());
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto *about = qobject_cast<CAboutDlg *>(QApplication::activeModalWidget());
        if (!about)
            return;
        CLinkStatic *link = about->m_wndLink;
        const int textWidth = QFontMetrics(link->font()).horizontalAdvance(link->text());
        const QRect text(link->mapTo(about, QPoint(0, 0)), QSize(textWidth, link->height()));
        // The link's colour on the screen ends with its text, and so does the control: what
        // lies right of the text is the box, which neither lights up nor opens the link.
        const QImage shown = ShownPixels(*about, QRect(text.topLeft(), QSize(about->width()
            - text.left(), text.height())));
        int rightmost = -1;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if ((shown.pixel(x, y) | 0xFF000000u) == ToQColor(0x00EE0000).rgb())
                    rightmost = std::max(rightmost, x);
        // At least half the text width must be coloured, proving the text was found. The control
        // may then extend no more than 4 pixels past the last coloured pixel.
        EXPECT_GT(rightmost, textWidth / 2);
        EXPECT_LE(link->width(), rightmost + 4);
        // A point 20 pixels past the text, at half height, must hit something other than the link.
        const QPoint beside = text.topRight() + QPoint(20, link->height() / 2);
        ASSERT_LT(beside.x(), about->width() - 10);
        EXPECT_NE(about->childAt(beside), link);
        checked = true;
        about->accept();
    });
    started.frame().Action(ID_APP_ABOUT)->trigger();
    EXPECT_TRUE(checked);
}
