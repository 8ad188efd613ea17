#pragma once

#include "base/resource.h"
#include "listing/filelisting.h"
#include "panes/browser/listviewex.h"
#include "platform/imagelist.h"
#include "thumbnails/thumbbuild.h"
#include "thumbnails/thumbcell.h"

#include <QHash>
#include <QImage>
#include <QSet>

#include <memory>
#include <vector>

struct DirEntry;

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
    void ScanFolderTree(const QString &folder);
    FileItem *GetFileItem(int index) const;
    int FindItemByName(const QString &name) const;
    void ClearItems();
    // Mode 1: system icons; mode 2: thumbnail cells.
    void SetItemImages(int mode);
    void SortList();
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
    int AddSavedImage(int index, const QString &path);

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
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Selects the first media entry from start on, walking by step; false when none.
    bool SelectMediaFrom(int start, int step);
    int IconIndexFor(const QString &path, bool isDir);
    void SetCountPane(const QString &text);
    void SetProgressPosition(int position);
    void EndThumbnailRun();
    void StartPrefetch();
    void EnsureThumbList();
    void SetUpdatesSuspended(bool suspended);
    void PaintThumbnailLabels(QPainter &painter, const QRect &update);
    void PaintDetailGrid(QPainter &painter);
    int FirstVisibleThumbnail(const QPoint &from) const;
    void DeleteFileItem(FileItem *item);

    std::vector<std::unique_ptr<FileItem>> m_fileItems;
    QString m_countText;
    CellStyle m_cellStyle;
    int m_tickCount = 0;
    int m_runCount = 0;
    int m_runGeneration = 0;
    ThumbnailPrefetcher m_prefetcher;
    QHash<QString, int> m_iconOfKind;
    QSet<QString> m_scanVisited;
    int m_toolTipItem = -1;
};
