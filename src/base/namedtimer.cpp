#include "base/namedtimer.h"

#include <QObject>
#include <QPointer>
#include <QTimerEvent>

#include <array>
#include <cstring>

namespace {

struct TimerName
{
    const char *name;
    int id;
};

constexpr std::array<TimerName, 5> kNames = {{
    {"STRIP", IDT_STRIP},
    {"SLIDESHOW", IDT_SLIDESHOW},
    {"FILEVIEW", IDT_FILEVIEW},
    {"FRAMETOOLTIP", IDT_FRAMETOOLTIP},
    {"FILETOOLTIP", IDT_FILETOOLTIP},
}};

std::function<void()> &callbackFor(int id)
{
    static std::array<std::function<void()>, 5> callbacks;
    return callbacks[static_cast<size_t>(id - IDT_STRIP)];
}

} // namespace

// Receives the Qt timer; outlives its owner when the owner is deleted from inside a tick.
class NamedTimerDriver : public QObject
{
public:
    NamedTimerDriver(int id, int intervalMs)
        : m_id(id)
    {
        m_timerId = startTimer(intervalMs < 0 ? 0 : intervalMs);
    }

    bool stop()
    {
        if (m_timerId == 0)
            return false;
        killTimer(m_timerId);
        m_timerId = 0;
        return true;
    }

    bool running() const { return m_timerId != 0; }
    bool inCallback() const { return m_inCallback; }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() != m_timerId)
            return;
        // Copy: the callback may replace or delete what owns it.
        const std::function<void()> callback = callbackFor(m_id);
        m_inCallback = true;
        QObject *self = this;
        QPointer<QObject> guard(self);
        if (callback)
            callback();
        if (guard)
            m_inCallback = false;
    }

private:
    int m_id;
    int m_timerId = 0;
    bool m_inCallback = false;
};

int NamedTimerId(const char *name)
{
    if (!name)
        return 0;
    for (const TimerName &entry : kNames) {
        if (std::strcmp(entry.name, name) == 0)
            return entry.id;
    }
    return 0;
}

void SetNamedTimerCallback(int id, std::function<void()> callback)
{
    if (id >= IDT_STRIP && id <= IDT_FILETOOLTIP)
        callbackFor(id) = std::move(callback);
}

CNamedTimer::CNamedTimer(int intervalMs, const char *name)
    : m_nId(NamedTimerId(name))
    , m_nInterval(intervalMs)
{
    if (m_nId == 0)
        return; // an unknown name gives an object that never fires
    m_bFirstTick = (m_nId == IDT_FILEVIEW);
    m_pDriver = new NamedTimerDriver(m_nId, intervalMs);
}

CNamedTimer::~CNamedTimer()
{
    Stop();
    if (!m_pDriver)
        return;
    // Deleted from its own tick: the driver is still on the stack, let the event loop free it.
    if (m_pDriver->inCallback())
        m_pDriver->deleteLater();
    else
        delete m_pDriver;
}

bool CNamedTimer::IsRunning() const
{
    return m_pDriver && m_pDriver->running();
}

bool CNamedTimer::Stop()
{
    return m_pDriver && m_pDriver->stop();
}

bool KillNamedTimer(CNamedTimer *timer)
{
    if (!timer)
        return false;
    const bool wasRunning = timer->Stop();
    delete timer;
    return wasRunning;
}
