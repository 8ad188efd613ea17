#pragma once

#include "imaging/batchfiles.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// One piece of work over several files, two files at a time on threads of their own, shown by the
// status bar's progress bar with a Cancel button beside it. A file that cannot be done is
// skipped and named in the summary at the end; the others go on.
class CBatchRun : public QObject
{
public:
    // The work on one file (runs on the batch's thread).
    using Work = std::function<BatchResult(const QString &path)>;
    // Called on the window's thread for each file done, with its path.
    using FileDone = std::function<void(const QString &path)>;

    // Files worked on at the same time.
    static constexpr int kThreads = 2;

    CBatchRun();
    ~CBatchRun() override; // cancels a run and waits for its thread

    // Starts a run; false while another is under way.
    bool Start(const QStringList &paths, Work work, FileDone fileDone = {});
    bool Running() const { return m_running; }
    void Cancel() { m_cancel = true; }

    // What the last run ended with: the summary shown (empty when every file was done).
    QString LastSummary() const { return m_summary; }

private:
    void OnFileFinished(int index, BatchResult result);
    void Finish(bool cancelled);
    void Join();

    QStringList m_paths;
    FileDone m_fileDone;
    std::vector<std::thread> m_workers;
    std::atomic_int m_next {0};
    std::atomic_int m_working {0};
    std::atomic_bool m_cancel {false};
    bool m_running = false;
    int m_finished = 0;
    int m_done = 0;
    std::vector<std::pair<int, QString>> m_skipped; // by the file's place in the run
    QString m_summary;
};

// The text of a skipped file in the summary: its name and why.
QString SkippedText(const QString &name, BatchResult result);
// The summary of a run: how many of how many were done, which were skipped and why, and what a
// Cancel left undone. Empty when every file was done.
QString BatchSummary(int done, int total, const QStringList &skipped, bool cancelled);
