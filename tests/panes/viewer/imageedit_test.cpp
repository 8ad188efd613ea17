#include "panes/viewer/imageedit.h"

#include <gtest/gtest.h>

namespace {

// Every pixel tells where it came from: red = x, green = y, blue = 77.
QImage Gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 77));
    }
    return image;
}

QImage Apply(ImageEdit &edit, EditOperation operation, const QImage &shown,
    const EditParameters &parameters = {})
{
    QImage result;
    int error = 0;
    EXPECT_TRUE(edit.Apply(operation, shown, parameters, &result, &error));
    EXPECT_EQ(error, 0);
    return result;
}

} // namespace

TEST(ImageEdit, RotationUndoAndRedo)
{
    ImageEdit edit;
    const QImage original = Gradient(64, 48);
    EXPECT_FALSE(edit.CanUndo());
    EXPECT_FALSE(edit.CanRedo());
    const QImage rotated = Apply(edit, EditOperation::RotateCw, original);
    ASSERT_EQ(rotated.size(), QSize(48, 64));
    // Clockwise: the bottom-left corner comes to the top-left.
    EXPECT_EQ(rotated.pixel(0, 0), original.pixel(0, 47));
    EXPECT_TRUE(edit.CanUndo());
    EXPECT_FALSE(edit.CanRedo());

    const QImage undone = edit.Undo();
    EXPECT_EQ(undone, original);
    EXPECT_FALSE(edit.CanUndo());
    EXPECT_TRUE(edit.CanRedo());
    const QImage redone = edit.Redo();
    EXPECT_EQ(redone, rotated);
    EXPECT_TRUE(edit.CanUndo());
}

TEST(ImageEdit, TwoBrighterThenOneUndoGoesBackOneStep)
{
    ImageEdit edit;
    const QImage original = Gradient(40, 30);
    const QImage once = Apply(edit, EditOperation::Brighter, original);
    const QImage twice = Apply(edit, EditOperation::Brighter, once);
    EXPECT_EQ(qBlue(once.pixel(3, 3)), 77 + 13);
    EXPECT_EQ(qBlue(twice.pixel(3, 3)), 77 + 26);
    EXPECT_EQ(edit.Undo(), once);
    // The first undo is the one step back; the next reaches the picture before both.
    EXPECT_TRUE(edit.CanRedo());
    EXPECT_EQ(edit.Undo(), original);
    EXPECT_FALSE(edit.CanUndo());
}

TEST(ImageEdit, UndoAndRedoReachBackTwentyFiveSteps)
{
    ImageEdit edit;
    // Each step a different picture: alternately turned and brightened.
    std::vector<QImage> pictures {Gradient(32, 24)};
    for (int step = 0; step < 25; ++step) {
        const EditOperation operation
            = step % 2 ? EditOperation::Brighter : EditOperation::RotateCw;
        pictures.push_back(Apply(edit, operation, pictures.back()));
    }
    EXPECT_EQ(edit.UndoSteps(), 25);
    for (int step = 24; step >= 0; --step) {
        ASSERT_TRUE(edit.CanUndo()) << step;
        EXPECT_EQ(edit.Undo(), pictures[std::size_t(step)]) << step;
    }
    EXPECT_FALSE(edit.CanUndo());
    EXPECT_EQ(edit.RedoSteps(), 25);
    for (int step = 1; step <= 25; ++step)
        EXPECT_EQ(edit.Redo(), pictures[std::size_t(step)]) << step;
    EXPECT_FALSE(edit.CanRedo());

    // Ten back and a new edit: the ten undone are gone, the fifteen before stay.
    for (int i = 0; i < 10; ++i)
        edit.Undo();
    const QImage grey = Apply(edit, EditOperation::GreyScale, pictures[15]);
    EXPECT_FALSE(edit.CanRedo());
    EXPECT_EQ(edit.UndoSteps(), 16);
    EXPECT_EQ(edit.Undo(), pictures[15]);
    EXPECT_EQ(edit.Redo(), grey);
}

TEST(ImageEdit, TheHistoryIsBoundedByStepsAndMemory)
{
    ImageEdit edit;
    QImage shown = Gradient(16, 16);
    for (int step = 0; step < kMaxUndoSteps + 10; ++step)
        shown = Apply(edit, step % 2 ? EditOperation::Darker : EditOperation::Brighter, shown);
    EXPECT_EQ(edit.UndoSteps(), kMaxUndoSteps);

    // Pictures whose copies fill the budget in a few steps keep fewer, never over it: here a
    // budget of 7.5 copies keeps 7 pictures, 6 steps.
    ImageEdit large;
    const std::size_t copy = 200 * 100 * 3;
    large.SetBudget(copy * 15 / 2);
    QImage big = Gradient(200, 100);
    for (int step = 0; step < 12; ++step)
        big = Apply(large, EditOperation::Brighter, big);
    EXPECT_LE(large.HeldBytes(), copy * 15 / 2);
    EXPECT_EQ(large.UndoSteps(), 6);
}

TEST(ImageEdit, AnOperationAfterUndoLosesTheRedo)
{
    ImageEdit edit;
    const QImage original = Gradient(20, 10);
    const QImage darker = Apply(edit, EditOperation::Darker, original);
    edit.Undo();
    const QImage grey = Apply(edit, EditOperation::GreyScale, original);
    EXPECT_FALSE(edit.CanRedo());
    EXPECT_EQ(edit.Undo(), original);
    EXPECT_EQ(edit.Redo(), grey);
    EXPECT_NE(grey, darker);
}

TEST(ImageEdit, CropAndResizeSizes)
{
    ImageEdit edit;
    const QImage original = Gradient(195, 100);
    EditParameters crop;
    crop.crop = CropBox {10, 5, 60, 30};
    const QImage cropped = Apply(edit, EditOperation::Crop, original, crop);
    ASSERT_EQ(cropped.size(), QSize(50, 25));
    EXPECT_EQ(cropped.pixel(0, 0), original.pixel(10, 5));
    EXPECT_EQ(cropped.pixel(49, 24), original.pixel(59, 29));

    EditParameters resize;
    resize.size = QSize(390, 292);
    EXPECT_EQ(
        Apply(edit, EditOperation::Resize, Gradient(2000, 1500), resize).size(), QSize(390, 292));
}

TEST(ImageEdit, FailuresLeaveNothingHalfMade)
{
    const QImage original = Gradient(30, 20);
    const struct
    {
        const char *what;
        EditOperation operation;
        EditParameters parameters;
        QImage shown;
    } cases[] = {
        {"crop past the right edge", EditOperation::Crop, {CropBox {10, 0, 31, 20}, {}}, original},
        {"empty crop", EditOperation::Crop, {CropBox {10, 5, 10, 9}, {}}, original},
        {"resize to nothing", EditOperation::Resize, {{}, QSize(0, 10)}, original},
        {"no picture", EditOperation::Sharpen, {}, QImage()},
    };
    for (const auto &c : cases) {
        ImageEdit edit;
        // An earlier edit exists: its undo state goes, nothing else is claimed.
        Apply(edit, EditOperation::Brighter, original);
        QImage result;
        int error = 0;
        EXPECT_FALSE(edit.Apply(c.operation, c.shown, c.parameters, &result, &error)) << c.what;
        EXPECT_TRUE(result.isNull()) << c.what;
        EXPECT_NE(error, 0) << c.what;
        EXPECT_FALSE(edit.CanUndo()) << c.what;
        EXPECT_FALSE(edit.CanRedo()) << c.what;
    }
}

TEST(ImageEdit, RotationRecordSinceLoad)
{
    ImageEdit edit;
    QImage shown = Gradient(16, 8);
    EXPECT_TRUE(edit.OnlyRotatedSinceLoad());
    EXPECT_EQ(edit.QuarterTurnsSinceLoad(), 0);
    shown = Apply(edit, EditOperation::RotateCw, shown);
    shown = Apply(edit, EditOperation::Rotate180, shown);
    EXPECT_TRUE(edit.OnlyRotatedSinceLoad());
    EXPECT_EQ(edit.QuarterTurnsSinceLoad(), 3);
    shown = edit.Undo();
    EXPECT_EQ(edit.QuarterTurnsSinceLoad(), 1);
    shown = edit.Redo();
    EXPECT_EQ(edit.QuarterTurnsSinceLoad(), 3);
    shown = Apply(edit, EditOperation::RotateAcw, shown);
    EXPECT_EQ(edit.QuarterTurnsSinceLoad(), 2);
    shown = Apply(edit, EditOperation::Blur, shown);
    EXPECT_FALSE(edit.OnlyRotatedSinceLoad());
    // Undoing the blur gives back a picture that was only rotated.
    shown = edit.Undo();
    EXPECT_TRUE(edit.OnlyRotatedSinceLoad());
    EXPECT_EQ(edit.QuarterTurnsSinceLoad(), 2);
    edit.Release();
    EXPECT_TRUE(edit.OnlyRotatedSinceLoad());
    EXPECT_EQ(edit.QuarterTurnsSinceLoad(), 0);
}

// After a save the file holds the shown picture: undo and redo count their turns from it.
TEST(ImageEdit, RotationRecordCountsFromTheLastSave)
{
    struct Case
    {
        EditOperation last; // the operation before the save
        bool undoAfterSave;
        bool onlyRotated; // of the picture shown after the undo (or of the saved one)
        int quarterTurns;
    } cases[] = {
        {EditOperation::RotateCw, false, true, 0},
        {EditOperation::RotateCw, true, true, 3}, // back one turn from the saved file
        {EditOperation::Rotate180, true, true, 2}, {EditOperation::Blur, false, true, 0},
        {EditOperation::Blur, true, false, 0}, // the unblurred picture is no turn of the file
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.last) << (c.undoAfterSave ? " undone" : ""));
        ImageEdit edit;
        QImage shown = Apply(edit, EditOperation::RotateAcw, Gradient(16, 8));
        shown = Apply(edit, c.last, shown);
        edit.ShownWasSaved();
        if (c.undoAfterSave)
            shown = edit.Undo();
        EXPECT_EQ(edit.OnlyRotatedSinceLoad(), c.onlyRotated);
        if (c.onlyRotated) {
            EXPECT_EQ(edit.QuarterTurnsSinceLoad(), c.quarterTurns);
        }
        // Redo comes back to the saved picture itself.
        if (c.undoAfterSave) {
            shown = edit.Redo();
            EXPECT_TRUE(edit.OnlyRotatedSinceLoad());
            EXPECT_EQ(edit.QuarterTurnsSinceLoad(), 0);
        }
    }
}

TEST(ResizeChoice, FieldsFollowEachOtherWhileProportionsAreKept)
{
    const QSize original(640, 480);
    struct Row
    {
        char field; // w, h or p
        int value;
        int fixed; // the other side held, 0 when proportions are kept
        QSize size;
        int percent;
    } rows[] = {
        {'w', 320, 0, {320, 240}, 50},
        {'w', 1280, 0, {1280, 960}, 200},
        {'h', 120, 0, {160, 120}, 25},
        {'p', 75, 0, {480, 360}, 75},
        {'p', 1, 0, {6, 5}, 1},
        {'w', 100, 480, {100, 480}, 0},
        {'h', 100, 640, {640, 100}, 0},
        {'w', 0, 0, {1, 1}, 0},
    };
    for (const Row &row : rows) {
        const ResizeChoice choice = row.field == 'w' ? ResizeForWidth(original, row.value, row.fixed)
            : row.field == 'h'                       ? ResizeForHeight(original, row.value, row.fixed)
                                                     : ResizeForPercent(original, row.value);
        EXPECT_EQ(choice.size, row.size) << row.field << row.value;
        EXPECT_EQ(choice.percent, row.percent) << row.field << row.value;
    }
}
