#pragma once

#include "base/resource.h"
#include "listing/datetaken.h"
#include "listing/filelisting.h"
#include "listing/listingworker.h"
#include "listing/sortorder.h"
#include "panes/browser/batchrun.h"
#include "panes/browser/listviewex.h"
#include "platform/imagelist.h"
#include "thumbnails/thumbbuild.h"
#include "thumbnails/thumbcell.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

struct DirEntry;
class QTimer;

// The pane that lists the current folder or a scan's results: thumbnails, large icons, small
// icons or details. Each list item's parameter is its FileItem, owned by the view.
class CFileView : public CListViewEx
{
    Q_OBJECT

public:
    explicit CFileView(QWidget *parent = nullptr);
    ~CFileView() override;

    // ---- listing and scan ----
    // The folder tree's update: the folder (hint) is listed, also when it is the one shown.
    void OnUpdate(const QString *hint);
    void OnUpdate(QWidget *sender, const QString *hint);
    int ListFolder(const QString &folder);
    bool AddEntry(int index, const DirEntry &entry, const QString &folder);
    // The scan command: the search box's text, then the scan.
    void OnScan();
    void Scan(const QString &searchText);
    // A listing or scan on its worker: entries join the list as they come, the window answering
    // meanwhile. Cancel (Escape, the Cancel beside the progress) keeps what was found.
    void StartListingRun(const ListingRequest &request);
    void CancelListing();
    bool ListingRunActive() const { return m_listingActive; }
    FileItem *GetFileItem(int index) const;
    int FindItemByName(const QString &name) const;
    void ClearItems();
    // Mode 1: system icons; mode 2: thumbnail cells.
    void SetItemImages(int mode);
    void SortList();
    // The order of the list (criterion and direction, kept in the settings) and its change by
    // the menus: the entry last opened stays selected in its new place.
    SortOrder CurrentSortOrder() const;
    void SetSortOrder(const SortOrder &order);
    // Whether dates taken are still being read for the list's order.
    bool ReadingDatesTaken() const { return m_datesTaken.Busy(); }
    void OpenItem(int index);
    bool SelectNextMedia();
    bool SelectPreviousMedia();
    bool CanSelectNextMedia() const;
    bool CanSelectPreviousMedia() const;
    // Home and End: the first and the last media of the list.
    bool SelectFirstMedia();
    bool SelectLastMedia();

    // ---- thumbnails ----
    void StartThumbnailBuild();
    void OnThumbnailTimer();
    void BuildNextThumbnail();
    bool RefreshThumbnail(const QString &path, int index, MediaKind kind);
    void SetVideoCover(int index, int frame);
    bool ThumbnailRunActive() const;

    // ---- display ----
    void SetDisplayMode(int command);
    void SetViewMode(int command) { SetDisplayMode(command); }
    // Makes the thumbnail cells the list's normal images again.
    void AttachThumbnailList();
    void OnViewThumbnails() { SetDisplayMode(ID_VIEW_THUMBNAILS); }
    void OnViewLargeIcons() { SetDisplayMode(ID_VIEW_LARGEICONS); }
    void OnViewSmallIcons() { SetDisplayMode(ID_VIEW_SMALLICONS); }
    void OnViewDetail() { SetDisplayMode(ID_VIEW_DETAIL); }
    void ArrangeThumbnails();
    void EnsureCurrentVisible();
    void DeselectCurrent();
    void NoteTopItem();
    void ToggleSlideShow();
    void OnSlideShowStep();
    void DeleteSelectedFile();
    // The full paths of the selected entries that are files, in list order.
    QStringList SelectedFilePaths() const;
    // Work on every selected file, in the background with the status bar's progress and Cancel:
    // turning them where they are, and writing them in another format chosen in the save dialog.
    void RotateSelectedFiles(int quarterTurns);
    void SaveSelectedFilesAs();
    CBatchRun &Batch() { return *m_batch; }
    // Whether cells of changed files are still being made again.
    bool CellRefreshActive() const { return !m_refreshRunning.empty() || !m_refreshQueued.empty(); }
    // A file written while its folder is listed joins the list with its cell made at once.
    int AddSavedImage(int index, const QString &path);
    // The same with its size and time read elsewhere (a batch's thread): the cell is made on
    // the workers and placed when it is ready, as for a turned file.
    int AddSavedImage(int index, const QString &path, const DirEntry &entry);
    // A listed file written again: its size and time now, its cell made on the workers.
    void RefreshSavedImage(const QString &path, int index);

    // The last texts written to the status bar's count pane and progress (also without one).
    QString CountPaneText() const { return m_countText; }
    const CImageList &ThumbList() const { return m_thumbList; }
    QRect ThumbnailLabelRect(int index) const;

    CImageList m_thumbList;
    int m_thumbnailMode = 0;
    int m_nextThumb = 0;
    int m_currentItem = -1;
    int m_lastSelected = -2;
    int m_scanMode = 0;
    int m_editing = 0;
    QString m_searchText;
    int m_scanContinue = 0;
    int m_highlightMode = 1;
    QString m_oldName;
    CImageList m_smallIcons;
    CImageList m_largeIcons;
    int m_imageCount = 0;
    int m_videoCount = 0;
    QImage m_pFolderCell;
    QImage m_pQuestionCell;
    QImage m_folderBitmap;
    QImage m_questionBitmap;
    int m_topItem = -1;
    int m_columns = 0;
    int m_rows = 0;
    // Progress as last set (the status bar's control mirrors it).
    int m_progressMaximum = 0;
    int m_progressPosition = 0;
    bool m_progressShown = false;
    // Whether Delete moves files to the desktop's trash (false: deletes for good).
    bool m_bTrashAvailable = TrashAvailable();
    // Decode workers of a run; off makes every tick decode its own picture.
    bool m_useWorkers = true;
    // How long a listing may keep the window waiting so that a small folder appears whole at
    // once, without an empty list shown first (a larger one goes on in the background).
    int m_listingGraceMs = 20;

protected:
    QString GetDisplayText(int index, int column) const override;
    bool OnBeginLabelEdit(int index) override;
    void OnEndLabelEdit(int index, const QString *text) override;
    void OnItemChanged(int index, unsigned oldState, unsigned newState) override;
    void OnColumnClick(int column) override;
    void EraseBackground(QPainter &painter, const QRect &rect) override;
    void DrawItem(QPainter &painter, int index, const QRect &bounds) override;
    void PaintOverlay(QPainter &painter, const QRect &update) override;
    void OnPaint(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Selects the first media entry from start on, walking by step; false when none.
    bool SelectMediaFrom(int start, int step);
    int IconIndexFor(const QString &path, bool isDir);
    int IconIndexForType(const QString &mimeName, bool isDir, MediaKind kind);
    void TakeListedEntries(qint64 budgetNs);
    void FinishListingRun();
    void ShowFoundCount(bool now);
    void SetCountPane(const QString &text);
    void SetProgressPosition(int position);
    void EndThumbnailRun();
    void ShowThumbnailProgress(bool now);
    void StartPrefetch();
    void EnsureThumbList();
    void SetUpdatesSuspended(bool suspended);
    void PaintThumbnailLabels(QPainter &painter, const QRect &update);
    void PaintDetailGrid(QPainter &painter);
    int FirstVisibleThumbnail(const QPoint &from) const;
    void DeleteFileItem(FileItem *item);
    // Moves one file to the trash (or deletes it for good) and drops its entry; 0, or the string
    // id of the failure (its %1 the path), the file and its entry then left as they were.
    unsigned RemoveFile(FileItem *item, const QString &path, bool toTrash);
    void RemoveEntry(FileItem *item);
    // Dragging the selected files out to a file manager, which copies or moves them; entries of
    // files that went are dropped.
    void StartFileDrag();
    // Sorting by date taken: reads the dates the entries lack, then sorts again.
    void RequestDatesTaken();
    void OnDatesTaken(const QHash<QString, qint64> &dates);
    // The cell of a file a batch changed is made again on thumbnail workers of its own, off this
    // thread; a short timer places the finished cells.
    int InsertSavedImage(int index, const DirEntry &entry, bool cellNow);
    void QueueCellRefresh(const QString &path);
    void StartCellRefresh();
    void PlaceRefreshedCells();

    std::vector<std::unique_ptr<FileItem>> m_fileItems;
    QString m_countText;
    CellStyle m_cellStyle;
    int m_tickCount = 0;
    int m_runCount = 0;
    int m_runGeneration = 0;
    ThumbnailPrefetcher m_prefetcher;
    QHash<QString, int> m_iconOfKind;
    ListingWorker m_lister;
    ListingRequest::Mode m_listingMode = ListingRequest::Folder;
    bool m_listingActive = false;
    QTimer *m_listingTimer = nullptr;
    std::unique_ptr<QObject> m_escapeFilter;
    qint64 m_foundShownAt = 0;
    qint64 m_statusShownAt = 0;
    int m_toolTipItem = -1;
    // Where the left button went down on a selected entry: a drag may start from there.
    QPoint m_dragStart;
    bool m_dragArmed = false;
    bool m_pressDeferred = false;
    ThumbnailPrefetcher m_cellRefresh;
    std::vector<ThumbnailJob> m_refreshQueued;
    std::vector<ThumbnailJob> m_refreshRunning;
    QTimer *m_refreshTimer = nullptr;
    std::unique_ptr<CBatchRun> m_batch = std::make_unique<CBatchRun>();
    DateTakenReader m_datesTaken {
        [this](const QHash<QString, qint64> &dates) { OnDatesTaken(dates); }};
};
