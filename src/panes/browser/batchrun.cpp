/*
 * Runs one work function over a list of paths on several threads and reports the outcome once.
 * Workers take indexes from the shared m_next; each result is posted to the object's own thread,
 * where OnFileFinished moves the progress bar and records done or skipped files. The last worker
 * to leave posts Finish, which joins the threads, hides progress and cancel, and shows a summary
 * box or a status line. Start refuses a second run while one is going.
 */
#include "panes/browser/batchrun.h"

#include "base/strings.h"
#include "panes/browser/fileviewlinks.h"
#include "platform/dialogs.h"

#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>

QString SkippedText(const QString &name, BatchResult result)
{
    // Any result not named below, Done included, reads as not written.
    unsigned id = IDS_BATCH_NOT_WRITTEN;
    switch (result) {
    case BatchResult::ReadOnly:
        id = IDS_BATCH_READ_ONLY;
        break;
    case BatchResult::Damaged:
        id = IDS_BATCH_DAMAGED;
        break;
    case BatchResult::Exists:
        id = IDS_BATCH_EXISTS;
        break;
    default:
        break;
    }
    return LoadString(id).replace(QStringLiteral("%1"), name);
}

QString BatchSummary(int done, int total, const QStringList &skipped, bool cancelled)
{
    // Everything written and nothing skipped needs no box; Finish then puts the count in the
    // status bar only.
    if (done == total && skipped.isEmpty())
        return QString();
    QString text = LoadString(IDS_BATCH_DONE)
                       .replace(QStringLiteral("%1"), QString::number(done))
                       .replace(QStringLiteral("%2"), QString::number(total));
    if (!skipped.isEmpty())
        text += QLatin1Char('\n')
            + LoadString(IDS_BATCH_FAILED).replace(QStringLiteral("%1"), skipped.join('\n'));
    // Files never reached: total 10, done 6 and one skipped leave 3.
    const int untouched = total - done - int(skipped.size());
    if (cancelled && untouched > 0)
        text += QLatin1Char('\n')
            + LoadString(IDS_BATCH_CANCELLED)
                  .replace(QStringLiteral("%1"), QString::number(untouched));
    return text;
}

CBatchRun::CBatchRun() = default;

CBatchRun::~CBatchRun()
{
    // Cancel is set before the join so each worker stops at its next index rather than working
    // through the list.
    m_cancel = true;
    Join();
    if (m_running)
        FileViewLinks::HideCancel();
}

void CBatchRun::Join()
{
    for (std::thread &worker : m_workers) {
        if (worker.joinable())
            worker.join();
    }
    m_workers.clear();
}

bool CBatchRun::Start(const QStringList &paths, Work work, FileDone fileDone)
{
    if (m_running || paths.isEmpty())
        return false;
    Join();
    m_paths = paths;
    m_fileDone = std::move(fileDone);
    m_cancel = false;
    m_running = true;
    m_finished = 0;
    m_done = 0;
    m_skipped.clear();
    m_summary.clear();

    FileViewLinks::ShowProgress(int(paths.size()));
    // Cancel sits beside the progress bar for as long as the run lasts.
    FileViewLinks::ShowCancel([this] { Cancel(); });

    m_next = 0;
    // No more threads than paths: two paths start two threads whatever kThreads is.
    const int threads = std::min<int>(kThreads, int(paths.size()));
    m_working = threads;
    for (int t = 0; t < threads; ++t) {
        m_workers.emplace_back([this, paths, work] {
            for (int i = m_next++; i < paths.size() && !m_cancel; i = m_next++) {
                const BatchResult result = work(paths.at(i));
                // The destructor joins the threads first, so the run is alive; a call still
                // queued when it goes is dropped with it.
                QMetaObject::invokeMethod(
                    this, [this, i, result] { OnFileFinished(i, result); }, Qt::QueuedConnection);
            }
            // The last thread out ends the run, after every file's call.
            if (--m_working == 0) {
                // Read when the last worker leaves, so a cancel after that point does not change
                // the summary.
                const bool cancelled = m_cancel;
                QMetaObject::invokeMethod(
                    this, [this, cancelled] { Finish(cancelled); }, Qt::QueuedConnection);
            }
        });
    }
    return true;
}

void CBatchRun::OnFileFinished(int index, BatchResult result)
{
    ++m_finished;
    FileViewLinks::SetProgressPosition(m_finished);
    const QString &path = m_paths.at(index);
    if (result == BatchResult::Done) {
        ++m_done;
        if (m_fileDone)
            m_fileDone(path);
    } else {
        // The index goes with the text so that Finish can sort the skipped files back into list
        // order.
        m_skipped.emplace_back(index, SkippedText(QFileInfo(path).fileName(), result));
    }
}

void CBatchRun::Finish(bool cancelled)
{
    Join();
    m_running = false;
    FileViewLinks::HideProgress();
    FileViewLinks::HideCancel();
    // Named in the order of the list, whichever thread finished first.
    std::sort(m_skipped.begin(), m_skipped.end());
    QStringList skipped;
    for (const auto &entry : m_skipped)
        skipped << entry.second;
    m_summary = BatchSummary(m_done, int(m_paths.size()), skipped, cancelled);
    if (m_summary.isEmpty()) {
        FileViewLinks::SetStatusMessage(
            LoadString(IDS_BATCH_DONE)
                .replace(QStringLiteral("%1"), QString::number(m_done))
                .replace(QStringLiteral("%2"), QString::number(m_paths.size())));
        return;
    }
    // Skipped files make a warning; a cancelled run with none skipped gets an information box.
    AfxMessageBox(m_summary, MessageButtons::Ok,
        m_skipped.empty() ? MessageIcon::Information : MessageIcon::Warning);
}
