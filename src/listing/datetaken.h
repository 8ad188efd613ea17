#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

// Reads when photographs were taken on a thread of its own, so that a large folder never holds
// up the window; the answer comes back on the thread that owns the reader.
class DateTakenReader : public QObject
{
public:
    // The dates of one run, by path: nanoseconds since the epoch, 0 for a file that states none.
    using Done = std::function<void(const QHash<QString, qint64> &dates)>;

    explicit DateTakenReader(Done done);
    ~DateTakenReader() override; // stops a run and waits for its thread

    // Starts a run over the paths; false while one is under way.
    bool Read(const QStringList &paths);
    bool Busy() const { return m_busy; }

private:
    void Join();

    Done m_done;
    std::thread m_worker;
    std::atomic_bool m_stop {false};
    bool m_busy = false;
};

// The sort key of one file: when it was taken, 0 when it states no date.
qint64 DateTakenKey(const QString &path);
