/*
 * Test helpers that drive the preferences sheet with real mouse and key events, finding buttons,
 * tabs and check-box indicators by where they are drawn. withSheet opens the sheet through the
 * main frame's Preferences action and runs the caller's body while it is shown; the other helpers
 * act on the sheet handed to that body.
 */
#include "sheetdriver.h"

#include "base/resource.h"
#include "panes/mainwnd/mainframe.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QPushButton *sheetButton(CPreferencesSheet &sheet, QDialogButtonBox::StandardButton which)
{
    auto *box = sheet.findChild<QDialogButtonBox *>();
    // A sheet without a button box yields nullptr here.
    return box ? box->button(which) : nullptr;
}

} // namespace

void clickOk(CPreferencesSheet &sheet)
{
    QTest::mouseClick(sheetButton(sheet, QDialogButtonBox::Ok), Qt::LeftButton);
}

void clickCancel(CPreferencesSheet &sheet)
{
    QTest::mouseClick(sheetButton(sheet, QDialogButtonBox::Cancel), Qt::LeftButton);
}

void clickTab(CPreferencesSheet &sheet, int index)
{
    QTabBar *bar = sheet.Tabs()->tabBar();
    // tabRect is in the tab bar's own coordinates, so the click goes to the bar itself.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

void clickCheckBox(QCheckBox *box)
{
    QStyleOptionButton option;
    // initFrom copies the box's state and geometry, so the style reports where it draws the
    // indicator.
    option.initFrom(box);
    const QRect indicator
        = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    // Ctrl+A selects any existing text, so Backspace clears it before the new text goes in.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

void withSheet(CMainFrame &frame, const std::function<void(CPreferencesSheet &)> &body)
{
    bool ran = false;
    // Queued before the trigger, the timer fires inside the modal sheet's own event loop, so the
    // sheet is already the active modal widget when the body runs.
    QTimer::singleShot(0, [&] {
        auto *sheet = qobject_cast<CPreferencesSheet *>(QApplication::activeModalWidget());
        ran = sheet != nullptr;
        if (!sheet)
            return;
        body(*sheet);
        if (sheet->isVisible())
            sheet->reject();
    });
    // trigger returns only once the sheet has closed, so ran is final when it is checked.
    frame.Action(ID_FILE_PREFERENCES)->trigger();
    EXPECT_TRUE(ran) << "the sheet was not shown";
}
