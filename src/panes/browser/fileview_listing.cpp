// The file list's listing and scan runs: the worker reads the file system, the interface thread
// only puts what it found into the list, a few milliseconds at a time.
#include "panes/browser/fileview.h"

#include "base/application.h"
#include "base/namedtimer.h"
#include "base/settings.h"
#include "panes/browser/fileviewlinks.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

namespace {

Settings &settings()
{
    return AppSettings();
}

// How often the list takes what the worker found, and how long one turn may spend on it: the
// window answers input between turns.
constexpr int kTakePeriodMs = 20;
constexpr qint64 kTakeBudgetNs = 25'000'000;
// The scan's count is rewritten at most this often.
constexpr qint64 kCountPeriodMs = 100;

// Escape stops a running listing or scan wherever the focus is (the search box, most often).
class EscapeCancels : public QObject
{
public:
    explicit EscapeCancels(CFileView *view)
        : m_view(view)
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && m_view->ListingRunActive()) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                m_view->CancelListing();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CFileView *m_view;
};

} // namespace

void CFileView::StartListingRun(const ListingRequest &request)
{
    // A thumbnail run still going would tick over a list that is being replaced.
    if (ThumbnailRunActive())
        EndThumbnailRun();
    // The end of the run is taken when it comes, not up to a period later. The worker is
    // stopped before this view goes, and the call is dropped with the view.
    m_lister.Start(request, [this] {
        QMetaObject::invokeMethod(
            this, [this] { TakeListedEntries(kTakeBudgetNs); }, Qt::QueuedConnection);
    });
    m_listingMode = request.mode;
    m_listingActive = true;
    m_foundShownAt = 0;
    if (!m_listingTimer) {
        m_listingTimer = new QTimer(this);
        m_listingTimer->setInterval(kTakePeriodMs);
        connect(
            m_listingTimer, &QTimer::timeout, this, [this] { TakeListedEntries(kTakeBudgetNs); });
    }
    if (!m_escapeFilter) {
        m_escapeFilter = std::make_unique<EscapeCancels>(this);
        qApp->installEventFilter(m_escapeFilter.get());
    }
    FileViewLinks::ShowProgress(0);
    FileViewLinks::ShowCancel([this] { CancelListing(); });
    // A small folder is usually read within the grace: it appears whole, as before.
    m_lister.WaitFinished(m_listingGraceMs);
    TakeListedEntries(kTakeBudgetNs);
    if (m_listingActive)
        m_listingTimer->start();
}

void CFileView::CancelListing()
{
    if (!m_listingActive)
        return;
    m_scanContinue = 0;
    m_lister.Stop();
    // What was found before the stop is still listed.
    TakeListedEntries(kTakeBudgetNs);
    if (m_listingActive)
        m_listingTimer->start();
}

void CFileView::ShowFoundCount(bool now)
{
    const qint64 at = QDateTime::currentMSecsSinceEpoch();
    if (!now && at - m_foundShownAt < kCountPeriodMs)
        return;
    m_foundShownAt = at;
    SetCountPane(FoundText(GetItemCount()));
}

void CFileView::TakeListedEntries(qint64 budgetNs)
{
    if (!m_listingActive)
        return;
    QElapsedTimer clock;
    clock.start();
    const bool thumbnails = m_thumbnailMode == 1;
    const int cellWidth = settings().thumbnail.width + 2 * settings().thumbnail.border;
    const int cellHeight = settings().thumbnail.height + 2 * settings().thumbnail.border;
    ThumbnailGrid grid {};
    if (thumbnails) {
        int paneWidth = FileViewLinks::FileColumnWidth();
        int paneHeight = FileViewLinks::BrowseAreaHeight();
        grid = ComputeThumbnailGrid(paneWidth < 0 ? width() : paneWidth,
            paneHeight < 0 ? height() : paneHeight, cellWidth, cellHeight);
    }
    bool added = false;
    // Runs of one type are the rule (a scan for "*.jpg"): its icon is looked up once a run.
    QString lastMime;
    int lastIcon = -1;
    SetRedraw(false);
    while (clock.nsecsElapsed() < budgetNs) {
        std::vector<ListedEntry> batch = m_lister.Take(256);
        if (batch.empty())
            break;
        for (ListedEntry &listed : batch) {
            auto item = std::make_unique<FileItem>(std::move(listed.item));
            if (lastIcon < 0 || listed.mimeName != lastMime) {
                lastIcon = IconIndexForType(listed.mimeName, item->isDir, item->kind);
                lastMime = listed.mimeName;
            }
            item->sysIcon = lastIcon;
            const int index = InsertItem(GetItemCount(), thumbnails ? QString() : item->name,
                thumbnails ? item->thumbIndex : item->sysIcon,
                reinterpret_cast<quintptr>(item.get()));
            if (index < 0)
                continue;
            if (thumbnails && grid.valid)
                SetItemPosition(index, ThumbnailPosition(grid, index, cellWidth, cellHeight));
            m_fileItems.push_back(std::move(item));
            added = true;
        }
    }
    SetRedraw(true);
    if (m_listingMode == ListingRequest::Scan && added)
        ShowFoundCount(false);
    if (m_lister.Drained())
        FinishListingRun();
}

void CFileView::FinishListingRun()
{
    m_listingActive = false;
    if (m_listingTimer)
        m_listingTimer->stop();
    FileViewLinks::HideCancel();
    FileViewLinks::HideProgress();
    if (m_listingMode == ListingRequest::Scan) {
        ShowFoundCount(true);
        m_currentItem = -1;
    }
    if (settings().thumbnail.generate)
        StartThumbnailBuild();
    else if (m_listingMode == ListingRequest::Scan)
        FileViewLinks::SetStatusMessage(QString());
    SortList();
    if (m_thumbnailMode == 1) {
        SetItemImages(2);
        ArrangeThumbnails();
        viewport()->update();
    } else {
        SetItemImages(1);
    }
}
