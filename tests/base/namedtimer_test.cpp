/*
 * Exercises named timers. NamedTimerId maps one of five exact names to an id, and a CNamedTimer
 * built with that name runs and fires whatever callback SetNamedTimerCallback registered for its
 * id. KillNamedTimer ends a timer and reports whether it was running. Callbacks are held per id
 * across tests, so the fixture clears them after each one. The event loop has to be spun for any
 * tick to arrive, and the later tests kill or replace a timer from inside its own callback.
 */
#include "base/namedtimer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

// Runs the event loop for the given time.
void spin(int ms)
{
    QEventLoop loop;
    // The quit is queued on the loop itself, so exec returns after ms milliseconds, having
    // delivered any timer events that fell due in between.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class NamedTimerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The ids run contiguously from IDT_STRIP to IDT_FILETOOLTIP (1224 to 1228 by the first
        // test). Clearing each one stops a lambda that captured a finished test's locals from
        // being called later.
        for (int id = IDT_STRIP; id <= IDT_FILETOOLTIP; ++id)
            SetNamedTimerCallback(id, nullptr);
    }
};

} // namespace

TEST_F(NamedTimerTest, NamesSelectTheirIds)
{
    // Only the exact upper-case names map to ids. A change of case, a trailing space or an empty
    // name gives 0, and a timer with id 0 is built but never runs. Only FILEVIEW starts with
    // m_bFirstTick set.
    const struct
    {
        const char *name;
        int id;
    } cases[] = {{"STRIP", 1224}, {"SLIDESHOW", 1225}, {"FILEVIEW", 1226}, {"FRAMETOOLTIP", 1227},
        {"FILETOOLTIP", 1228}, {"strip", 0}, {"STRIP ", 0}, {"", 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(NamedTimerId(c.name), c.id) << c.name;
        CNamedTimer timer(10, c.name);
        EXPECT_EQ(timer.Id(), c.id) << c.name;
        EXPECT_EQ(timer.IsRunning(), c.id != 0) << c.name;
        EXPECT_EQ(timer.m_bFirstTick, c.id == IDT_FILEVIEW) << c.name;
    }
}

TEST_F(NamedTimerTest, FiresItsOwnCallbackUntilKilled)
{
    int strip = 0;
    int slides = 0;
    SetNamedTimerCallback(IDT_STRIP, [&] { ++strip; });
    SetNamedTimerCallback(IDT_SLIDESHOW, [&] { ++slides; });
    // The timer is allocated and never deleted here; KillNamedTimer is how the test ends it.
    auto *timer = new CNamedTimer(5, "STRIP");
    spin(100);
    // A 5 ms interval allows about twenty ticks in 100 ms, so asking for only three leaves room
    // for a slow machine. The slideshow count shows that callbacks are kept apart by id.
    EXPECT_GE(strip, 3);
    EXPECT_EQ(slides, 0);
    EXPECT_TRUE(KillNamedTimer(timer));
    const int afterKill = strip;
    spin(50);
    // No tick may arrive once KillNamedTimer has returned true.
    EXPECT_EQ(strip, afterKill);
}

TEST_F(NamedTimerTest, UnknownNameNeverFiresAndDeletesHarmlessly)
{
    int calls = 0;
    for (int id = IDT_STRIP; id <= IDT_FILETOOLTIP; ++id)
        SetNamedTimerCallback(id, [&] { ++calls; });
    // THUMBNAILS is not one of the five names, so the timer gets id 0. It must fire none of the
    // registered callbacks even at 1 ms, and killing it returns false, as does killing null.
    auto *timer = new CNamedTimer(1, "THUMBNAILS");
    spin(50);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(KillNamedTimer(timer));
    EXPECT_FALSE(KillNamedTimer(nullptr));
}

TEST_F(NamedTimerTest, DeletedFromItsOwnCallbackStops)
{
    CNamedTimer *timer = nullptr;
    int calls = 0;
    bool wasRunning = false;
    SetNamedTimerCallback(IDT_FILEVIEW, [&] {
        ++calls;
        // The first tick of a FILEVIEW timer only clears m_bFirstTick. The timer is therefore
        // killed on the second tick, and calls stays at 2 although 120 ms leave room for many
        // more.
        if (timer && timer->m_bFirstTick) {
            timer->m_bFirstTick = false;
            return;
        }
        // Killing from within the callback must report the timer as running and stop every further
        // tick. The pointer is then nulled, which the final check expects.
        wasRunning = KillNamedTimer(timer);
        timer = nullptr;
    });
    timer = new CNamedTimer(5, "FILEVIEW");
    spin(120);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(wasRunning);
    EXPECT_EQ(timer, nullptr);
}

TEST_F(NamedTimerTest, ReplacingATimerFromItsCallbackKeepsOneRunning)
{
    CNamedTimer *timer = nullptr;
    int calls = 0;
    SetNamedTimerCallback(IDT_SLIDESHOW, [&] {
        ++calls;
        // Each call kills the timer that fired and starts a fresh one, until the third call leaves
        // none. Exactly three calls show that a replaced timer never fired again.
        KillNamedTimer(timer);
        timer = calls < 3 ? new CNamedTimer(5, "SLIDESHOW") : nullptr;
    });
    timer = new CNamedTimer(5, "SLIDESHOW");
    spin(150);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(timer, nullptr);
}
