#pragma once

#include <functional>
#include <memory>

class NamedTimerDriver;

// A periodic timer chosen by name. Each name has a fixed id and callback; constructing the
// object starts it, KillNamedTimer stops and deletes it. A callback may delete its own timer.
class CNamedTimer
{
public:
    CNamedTimer(int intervalMs, const char *name);
    ~CNamedTimer();
    CNamedTimer(const CNamedTimer &) = delete;
    CNamedTimer &operator=(const CNamedTimer &) = delete;

    // The table's id (1224 to 1228), 0 for a name outside the table.
    int Id() const { return m_nId; }
    bool IsRunning() const;
    // The period it was started with, in milliseconds.
    int IntervalMs() const { return m_nInterval; }

    // Set for a "FILEVIEW" timer until its callback's first tick clears it.
    bool m_bFirstTick = false;

private:
    friend bool KillNamedTimer(CNamedTimer *timer);
    bool Stop();

    int m_nId = 0;
    int m_nInterval = 0;
    NamedTimerDriver *m_pDriver = nullptr;
};

// Stops the timer and deletes the object; returns whether it was still running.
// The owner then sets its pointer to null.
bool KillNamedTimer(CNamedTimer *timer);

enum NamedTimerId {
    IDT_STRIP = 1224,
    IDT_SLIDESHOW = 1225,
    IDT_FILEVIEW = 1226,
    IDT_FRAMETOOLTIP = 1227,
    IDT_FILETOOLTIP = 1228,
};

// The id of a timer name, 0 when the name is not one of the five.
int NamedTimerId(const char *name);

// The callbacks are installed once by the parts that own them (the player, the file list, the
// thumbnail builder, the tool-tips). A name without an installed callback ticks harmlessly.
void SetNamedTimerCallback(int id, std::function<void()> callback);
