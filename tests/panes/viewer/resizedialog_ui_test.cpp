// Image > Resize to...: the dialog's fields typed into as a user does, and the picture resized.
#include "viewerfixture.h"

#include "base/resource.h"
#include "panes/viewer/resizedialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Types a number into a spin box: select all, the digits, Tab on.
void Type(QSpinBox *box, int value)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, Qt::Key_Tab);
}

// Runs `fill` on the dialog once it is up, then presses OK or Cancel.
void AnswerResizeDialog(const std::function<void(CResizeDialog &)> &fill, bool ok)
{
    QTimer::singleShot(0, [fill, ok] {
        auto *dialog = qobject_cast<CResizeDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        fill(*dialog);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QTest::mouseClick(
            buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
    });
}

QSpinBox *Field(CResizeDialog &dialog, const char *name)
{
    return dialog.findChild<QSpinBox *>(QString::fromLatin1(name));
}

} // namespace

TEST(ResizeDialog, WidthHeightPercentageAndKeepProportions)
{
    ViewerFixture viewer;
    TempFolder folder;
    ASSERT_TRUE(viewer.open(WritePng(folder, QStringLiteral("r.png"), Gradient(640, 480))));
    CPlayer &player = viewer.player();

    // Width 320 with proportions kept: height 240, 50 %.
    AnswerResizeDialog(
        [](CResizeDialog &dialog) {
            EXPECT_EQ(Field(dialog, "width")->value(), 640);
            EXPECT_EQ(Field(dialog, "height")->value(), 480);
            EXPECT_EQ(Field(dialog, "percent")->value(), 100);
            EXPECT_TRUE(dialog.findChild<QCheckBox *>(QStringLiteral("keepProportions"))->isChecked());
            Type(Field(dialog, "width"), 320);
            EXPECT_EQ(Field(dialog, "height")->value(), 240);
            EXPECT_EQ(Field(dialog, "percent")->value(), 50);
        },
        true);
    viewer.trigger(ID_IMAGE_RESIZETO);
    EXPECT_EQ(player.ShownImage().size(), QSize(320, 240));
    EXPECT_EQ(viewer.statusText(ID_INDICATOR_GEOMETRY), QStringLiteral("320x240->390x292"));
    EXPECT_TRUE(player.IsModified());

    // 25 % of that: 80 × 60.
    AnswerResizeDialog([](CResizeDialog &dialog) { Type(Field(dialog, "percent"), 25); }, true);
    viewer.trigger(ID_IMAGE_RESIZETO);
    EXPECT_EQ(player.ShownImage().size(), QSize(80, 60));

    // Proportions off: width and height on their own.
    AnswerResizeDialog(
        [](CResizeDialog &dialog) {
            QTest::mouseClick(dialog.findChild<QCheckBox *>(QStringLiteral("keepProportions")),
                Qt::LeftButton);
            Type(Field(dialog, "width"), 100);
            EXPECT_EQ(Field(dialog, "height")->value(), 60);
            Type(Field(dialog, "height"), 30);
            EXPECT_EQ(Field(dialog, "width")->value(), 100);
        },
        true);
    viewer.trigger(ID_IMAGE_RESIZETO);
    EXPECT_EQ(player.ShownImage().size(), QSize(100, 30));

    // Cancel changes nothing; undo walks back through all three.
    AnswerResizeDialog([](CResizeDialog &dialog) { Type(Field(dialog, "width"), 5); }, false);
    viewer.trigger(ID_IMAGE_RESIZETO);
    EXPECT_EQ(player.ShownImage().size(), QSize(100, 30));
    for (const QSize size : {QSize(80, 60), QSize(320, 240), QSize(640, 480)}) {
        viewer.trigger(ID_EDIT_UNDOIMAGE);
        EXPECT_EQ(player.ShownImage().size(), size);
    }
    EXPECT_EQ(player.ShownImage(), Gradient(640, 480));
}
