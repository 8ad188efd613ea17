#include "listing/datetaken.h"

#include "imaging/codecs/metadata.h"

#include <QDateTime>
#include <QMetaObject>

qint64 DateTakenKey(const QString &path)
{
    const QDateTime when = ImgFileDateTaken(path);
    return when.isValid() ? when.toMSecsSinceEpoch() * 1000000 : 0;
}

DateTakenReader::DateTakenReader(Done done)
    : m_done(std::move(done))
{ }

DateTakenReader::~DateTakenReader()
{
    m_stop = true;
    Join();
}

void DateTakenReader::Join()
{
    if (m_worker.joinable())
        m_worker.join();
}

bool DateTakenReader::Read(const QStringList &paths)
{
    if (m_busy)
        return false;
    Join();
    m_busy = true;
    m_stop = false;
    m_worker = std::thread([this, paths] {
        QHash<QString, qint64> dates;
        for (const QString &path : paths) {
            if (m_stop)
                return;
            dates.insert(path, DateTakenKey(path));
        }
        // The destructor joins this thread before the reader goes, so the reader is alive
        // here; a call still queued when it goes is dropped with it.
        QMetaObject::invokeMethod(
            this,
            [this, dates] {
                m_busy = false;
                if (m_done)
                    m_done(dates);
            },
            Qt::QueuedConnection);
    });
    return true;
}
