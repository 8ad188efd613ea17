/*
 * Exercises CListCtrl through Win32-style calls: LVS_ styles choose the view and options, LVIR_
 * parts select item rectangles, and LVIS_/LVNI_ flags set and find item states. Each test gets a
 * fresh fixture: a 400×300 list, already shown and exposed, with one 40-pixel blue image in the
 * normal list and one 16-pixel red icon in the small list. The tests cover insertion and deletion
 * bounds, positions and hit-test parts in all four views, single and multiple selection by calls,
 * mouse and keys, comparator sorting, label editing, header clicks and scrolling. Results are read
 * back through the same accessors and through grabbed viewport pixels.
 */
#include "platform/imagelist.h"
#include "platform/listctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

// A list with N items "item0" … and one image per item in both lists.
class ListCtrlTest : public ::testing::Test
{
protected:
    // The list is shown and exposed before any test runs, so item rectangles, hit tests and grabs
    // work on a laid-out viewport of real size.
    void SetUp() override
    {
        normal.Create(40, 40);
        small.Create(16, 16);
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        // Each list holds only image 0, which every inserted item uses; the blue fill is what the
        // last test looks for at an icon's centre.
        normal.Add(picture);
        QImage icon(16, 16, QImage::Format_RGB32);
        icon.fill(Qt::red);
        small.Add(icon);
        list.resize(400, 300);
        list.SetImageList(&normal, LVSIL_NORMAL);
        list.SetImageList(&small, LVSIL_SMALL);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    // Item data is 1000 + i, so each item carries a distinct parameter.
    void Fill(int count)
    {
        for (int i = 0; i < count; ++i)
            list.InsertItem(i, QStringLiteral("item%1").arg(i), 0, quintptr(1000 + i));
    }

    CImageList normal;
    CImageList small;
    CListCtrl list;
};

} // namespace

TEST_F(ListCtrlTest, InsertClampsAndKeepsParameters)
{
    // On an empty list an index of 5 is clamped to an append at 0; the next insert at 0 pushes "b"
    // to index 1, and a negative index is refused with -1.
    EXPECT_EQ(list.InsertItem(5, QStringLiteral("b"), 0, 2), 0); // beyond the end: appended
    EXPECT_EQ(list.InsertItem(0, QStringLiteral("a"), 0, 1), 0);
    EXPECT_EQ(list.InsertItem(-1, QStringLiteral("x")), -1);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(0), QStringLiteral("a"));
    EXPECT_EQ(list.GetItemData(1), quintptr(2));
    EXPECT_TRUE(list.DeleteItem(0));
    // Deleting or reading past the end fails softly: false, and an empty string for the text.
    EXPECT_FALSE(list.DeleteItem(4));
    EXPECT_EQ(list.GetItemText(0), QStringLiteral("b"));
    EXPECT_EQ(list.GetItemText(3), QString());
}

TEST_F(ListCtrlTest, ExplicitPositionsAndHitTestParts)
{
    Fill(3);
    list.SetItemPosition(1, QPoint(100, 50));
    EXPECT_EQ(list.GetItemPosition(1), QPoint(100, 50));
    const QRect icon = list.GetItemRect(1, LVIR_ICON);
    const QRect label = list.GetItemRect(1, LVIR_LABEL);
    EXPECT_EQ(icon.topLeft(), QPoint(100, 50));
    // The icon part is 56 wide for a 40-pixel image, and the label begins on the pixel row right
    // after the icon's bottom.
    EXPECT_EQ(icon.width(), 40 + 16);
    EXPECT_EQ(label.top(), icon.bottom() + 1);
    unsigned flags = 0;
    EXPECT_EQ(list.HitTest(icon.center(), &flags), 1);
    EXPECT_EQ(flags, unsigned(LVHT_ONITEMICON));
    EXPECT_EQ(list.HitTest(label.center(), &flags), 1);
    EXPECT_EQ(flags, unsigned(LVHT_ONITEMLABEL));
    // The far corner of the 400×300 list lies past all three items, so the hit test gives -1 with
    // LVHT_NOWHERE.
    EXPECT_EQ(list.HitTest(QPoint(399, 299), &flags), -1);
    EXPECT_EQ(flags, unsigned(LVHT_NOWHERE));
}

TEST_F(ListCtrlTest, FourModesLayOutAndHitTest)
{
    Fill(50);
    list.InsertColumn(0, QStringLiteral("Name"), LVCFMT_LEFT, 120);
    list.InsertColumn(1, QStringLiteral("Size"), LVCFMT_RIGHT, 60);
    for (unsigned type :
        {unsigned(LVS_ICON), unsigned(LVS_SMALLICON), unsigned(LVS_LIST), unsigned(LVS_REPORT)}) {
        // In every view type, items 0, 7 and 49 must reach the viewport after EnsureVisible and
        // hit-test to themselves at their label centre; the header is visible only in report view.
        list.ModifyStyle(LVS_TYPEMASK, type);
        EXPECT_EQ(list.GetViewType(), type);
        for (int i : {0, 7, 49}) {
            list.EnsureVisible(i);
            const QRect bounds = list.GetItemRect(i, LVIR_BOUNDS);
            EXPECT_TRUE(list.viewport()->rect().intersects(bounds)) << type << " " << i;
            EXPECT_EQ(list.HitTest(list.GetItemRect(i, LVIR_LABEL).center()), i)
                << type << " " << i;
        }
        EXPECT_EQ(list.Header()->isVisible(), type == LVS_REPORT);
    }
    // Report rows follow each other.
    list.EnsureVisible(0);
    EXPECT_EQ(list.GetItemRect(1, LVIR_BOUNDS).top() - list.GetItemRect(0, LVIR_BOUNDS).top(),
        list.GetRowHeight());
    // In report view a row spans all columns: 120 + 60 = 180.
    EXPECT_EQ(list.GetItemRect(0, LVIR_BOUNDS).width(), 180);
}

TEST_F(ListCtrlTest, SingleSelectionAndChangeNotifications)
{
    Fill(4);
    // ModifyStyle(0, …) adds the style without clearing any. Selecting item 2 then drops item 1's
    // selection, but the focus stays on item 1.
    list.ModifyStyle(0, LVS_SINGLESEL);
    QSignalSpy changed(&list, &CListCtrl::itemChanged);
    list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectedCount(), 1);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 1);
    EXPECT_GE(changed.count(), 3);
    // A click selects the item under the mouse only.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.GetItemRect(3, LVIR_ICON).center());
    EXPECT_EQ(list.GetSelectedCount(), 1);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 3);
    // The arrow keys move it.
    list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
}

TEST_F(ListCtrlTest, MultipleSelectionWithModifiers)
{
    Fill(6);
    list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    list.InsertColumn(0, QStringLiteral("Name"), LVCFMT_LEFT, 120);
    auto at = [&](int i) { return list.GetItemRect(i, LVIR_LABEL).center(); };
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at(1));
    // Shift-click selects the range 1..4, giving four items; Ctrl-click then toggles item 2 off,
    // leaving three.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, at(4));
    EXPECT_EQ(list.GetSelectedCount(), 4);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, at(2));
    EXPECT_EQ(list.GetSelectedCount(), 3);
    EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED), 0u);
    // The point (390, 290) lies below the six rows, and a plain click on empty space clears the
    // whole selection.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(390, 290));
    EXPECT_EQ(list.GetSelectedCount(), 0);
}

TEST_F(ListCtrlTest, SortByComparatorCarriesStates)
{
    for (int value : {3, 1, 2, 1})
        list.InsertItem(list.GetItemCount(), QString::number(value), 0, quintptr(value));
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED); // the 3
    // The comparator orders by item data, ascending. The selection follows the item "3" to its new
    // index 3, and the order of the two "1" items is not checked.
    list.SortItems([](quintptr a, quintptr b) { return int(a) - int(b); });
    QStringList texts;
    for (int i = 0; i < list.GetItemCount(); ++i)
        texts << list.GetItemText(i);
    EXPECT_EQ(texts, (QStringList {"1", "1", "2", "3"}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 3);
}

TEST_F(ListCtrlTest, LabelEditingCommitsAndCancels)
{
    Fill(2);
    list.ModifyStyle(0, LVS_EDITLABELS);
    QSignalSpy ended(&list, &CListCtrl::labelEditEnded);
    // Editing is allowed only with LVS_EDITLABELS. The editor starts with the current text and
    // overlaps the item's label.
    QLineEdit *editor = list.EditLabel(1);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("item1"));
    EXPECT_TRUE(list.GetItemRect(1, LVIR_LABEL).intersects(editor->geometry()));
    editor->setText(QStringLiteral("renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    // labelEditEnded carries the item index, the text and a cancelled flag. Return commits the new
    // text and removes the editor.
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).toInt(), 1);
    EXPECT_EQ(ended.at(0).at(1).toString(), QStringLiteral("renamed"));
    EXPECT_FALSE(ended.at(0).at(2).toBool());
    EXPECT_EQ(list.GetItemText(1), QStringLiteral("renamed"));
    EXPECT_EQ(list.GetEditControl(), nullptr);

    editor = list.EditLabel(0);
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("dropped"));
    // Escape reports cancelled = true and leaves the item's text unchanged.
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_EQ(ended.count(), 2);
    EXPECT_TRUE(ended.at(1).at(2).toBool());
    EXPECT_EQ(list.GetItemText(0), QStringLiteral("item0"));

    list.ModifyStyle(LVS_EDITLABELS, 0);
    // Once LVS_EDITLABELS is removed, EditLabel returns null.
    EXPECT_EQ(list.EditLabel(0), nullptr);
}

TEST_F(ListCtrlTest, ColumnHeaderClicksAreReported)
{
    Fill(3);
    list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    list.InsertColumn(0, QStringLiteral("Name"), LVCFMT_LEFT, 120);
    list.InsertColumn(1, QStringLiteral("Size"), LVCFMT_RIGHT, 60);
    QSignalSpy clicked(&list, &CListCtrl::columnClicked);
    QHeaderView *header = list.Header();
    // A click 30 pixels into the second section reports column 1 and leaves its width and format
    // as inserted.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(1) + 30, header->height() / 2));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);
    EXPECT_EQ(list.GetColumnWidth(1), 60);
    EXPECT_EQ(list.GetColumnFormat(1), int(LVCFMT_RIGHT));
}

TEST_F(ListCtrlTest, EnsureVisibleScrollsTheItemIn)
{
    Fill(2000);
    list.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    list.InsertColumn(0, QStringLiteral("Name"), LVCFMT_LEFT, 120);
    // Row 1500 of 2000 starts outside the viewport. After EnsureVisible it lies wholly inside, and
    // GetTopIndex ≤ 1500 < top + GetCountPerPage.
    EXPECT_FALSE(list.viewport()->rect().contains(list.GetItemRect(1500, LVIR_BOUNDS)));
    list.EnsureVisible(1500);
    EXPECT_TRUE(list.viewport()->rect().contains(list.GetItemRect(1500, LVIR_BOUNDS)));
    EXPECT_LE(list.GetTopIndex(), 1500);
    EXPECT_GT(list.GetTopIndex() + list.GetCountPerPage(), 1500);
}

// However the icons came (one by one, in turns with drawing held, the farthest then moved up or
// deleted), scrolling to the end brings the farthest icon to the bottom edge, on screen.
TEST_F(ListCtrlTest, ScrollingToTheEndShowsTheFarthestIconAtTheBottom)
{
    struct Case
    {
        const char *name;
        int turn; // items added with drawing held
        bool moveFarthestUp;
        bool deleteFarthest;
    };
    const Case cases[] = {
        {"one by one", 1, false, false},
        {"in turns of seven", 7, false, false},
        {"farthest moved up", 7, true, false},
        {"farthest deleted", 7, false, true},
    };
    // With five icons per row, item 40 is the only one in the ninth row (40 / 5 = 8, 40 % 5 = 0).
    constexpr int kCount = 41; // the last alone in its row
    // Icons sit on a grid 70 pixels apart across and 90 pixels down from (10, 10); item 12, for
    // example, goes to (150, 190).
    auto place = [](int i) { return QPoint(10 + (i % 5) * 70, 10 + (i / 5) * 90); };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Each case starts from an empty icon view scrolled to the top, so earlier cases leave
        // nothing behind.
        list.DeleteAllItems();
        list.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
        list.verticalScrollBar()->setValue(0);
        for (int i = 0; i < kCount;) {
            // Drawing is held while a batch of `turn` items is inserted and placed. processEvents
            // after releasing it lets the list relayout before the next batch.
            list.SetRedraw(false);
            for (int end = std::min(kCount, i + row.turn); i < end; ++i) {
                const int index = list.InsertItem(i, QStringLiteral("item%1").arg(i), 0);
                list.SetItemPosition(index, place(index));
            }
            list.SetRedraw(true);
            QApplication::processEvents();
        }
        int farthest = kCount - 1;
        if (row.moveFarthestUp) {
            // Moving item 40 up just below item 0 makes row 8 empty, so item 39 in row 7 becomes
            // the farthest and the scroll range must shrink to it.
            list.SetItemPosition(farthest, place(0) + QPoint(0, 5));
            farthest = kCount - 2;
        }
        if (row.deleteFarthest) {
            // After item 40 is deleted, item 39 is again the last index and lies in the lowest
            // row.
            list.DeleteItem(farthest);
            farthest = kCount - 2;
        }
        list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
        QApplication::processEvents();
        const QRect bounds = list.GetItemRect(farthest, LVIR_BOUNDS);
        // At the scroll maximum, the farthest item's bounds must end exactly on the viewport's
        // last pixel row.
        EXPECT_EQ(bounds.bottom(), list.viewport()->height() - 1);
        const QImage shown = list.viewport()->grab().toImage();
        const QPoint icon = list.GetItemRect(farthest, LVIR_ICON).center();
        ASSERT_TRUE(shown.rect().contains(icon));
        // The grabbed viewport shows the fixture's blue image at the icon centre, so the icon is
        // painted and not only placed.
        EXPECT_EQ(QColor(shown.pixel(icon)), QColor(Qt::blue));
    }
}
