/*
 * Lists a folder's entries, or the matches of a scan, into a list control whose every row holds a
 * pointer to a FileItem owned by m_fileItems, and shows them as large icons, small icons, details
 * or thumbnails. Listing starts through StartListingRun and rows are added by AddEntry; SortList
 * then orders them while keeping m_currentItem and m_lastSelected on the same entries. Selection
 * changes, next/previous and the slide-show timer open entries that qualify as media. Renaming,
 * deleting and adding saved images keep the rows, the owned items and the image and video counts
 * in step. Each row's data is cleared before the FileItems go, because every row points into
 * m_fileItems.
 */
#include "panes/browser/fileview.h"

#include "app/tovimeraapp.h"
#include "base/application.h"
#include "base/namedtimer.h"
#include "base/settings.h"
#include "base/strings.h"
#include "listing/wildcard.h"
#include "panes/browser/fileviewlinks.h"
#include "platform/dialogs.h"
#include "platform/waitcursor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// The text every entry carries in thumbnail mode instead of its label; PaintThumbnailLabels paints
// the real label over the list's own, so the list only ever holds this blank.
const QString kSixSpaces = QStringLiteral("      ");

Settings &settings()
{
    return AppSettings();
}

// Empty when there is no application state, so callers get an empty folder rather than a failure.
QString CurrentDir()
{
    return AppState() ? AppState()->m_strCurrentDir : QString();
}

// A null icon yields the transparent square alone; otherwise the icon is painted to fill the whole
// size × size image.
QImage IconImage(const QIcon &icon, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!icon.isNull()) {
        QPainter painter(&image);
        icon.paint(&painter, QRect(0, 0, size, size));
    }
    return image;
}

} // namespace

// Registers itself as the application's file view and binds the two named timers to its handlers;
// the destructor undoes both, and only unregisters when the application still points at this view.
CFileView::CFileView(QWidget *parent)
    : CListViewEx(parent)
{
    // Icon type with several selections (Shift, Ctrl, Ctrl+A), the selection always shown,
    // single-line labels, editable.
    ModifyStyle(LVS_TYPEMASK,
        LVS_ICON | LVS_SHOWSELALWAYS | LVS_NOLABELWRAP | LVS_EDITLABELS | LVS_SHAREIMAGELISTS);
    // No frame: the client and the viewport coordinates are the same outside detail mode.
    setFrameShape(QFrame::NoFrame);
    // Tracking on the viewport too, so mouseMoveEvent sees moves with no button held, which the
    // file tooltip depends on.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    InsertColumn(0, QStringLiteral("Name"), LVCFMT_LEFT, 120);
    InsertColumn(1, QStringLiteral("Size (Kb)"), LVCFMT_RIGHT, 60);
    InsertColumn(2, QStringLiteral("Modified"), LVCFMT_RIGHT, 60);
    InsertColumn(3, QStringLiteral("Type"), LVCFMT_LEFT, 40);

    // The small and large lists always gain an image together in IconIndexForType, so one index is
    // valid in both.
    m_smallIcons.Create(16, 16, 64);
    m_largeIcons.Create(32, 32, 64);
    SetImageList(&m_smallIcons, LVSIL_SMALL);
    SetImageList(&m_largeIcons, LVSIL_NORMAL);

    m_folderBitmap = MakeFolderBitmap();
    m_questionBitmap = MakeQuestionBitmap();
    m_cellStyle = CurrentCellStyle(settings());

    if (CTovimeraApp *app = theApp())
        app->m_pFileView = this;
    SetNamedTimerCallback(IDT_FILEVIEW, [this] { OnThumbnailTimer(); });
    SetNamedTimerCallback(IDT_SLIDESHOW, [this] { OnSlideShowStep(); });
}

// The callbacks are unset before the timers are killed, and the rows' data are cleared before the
// FileItems are freed, so no timer or row is left reaching into a destroyed view.
CFileView::~CFileView()
{
    // The window is going: the walk stops now, not when it would have ended.
    m_lister.Stop();
    if (m_listingActive)
        FileViewLinks::HideCancel();
    m_prefetcher.Stop();
    SetNamedTimerCallback(IDT_FILEVIEW, nullptr);
    SetNamedTimerCallback(IDT_SLIDESHOW, nullptr);
    if (CApplicationState *state = AppState()) {
        if (state->m_pFileViewTimer) {
            KillNamedTimer(state->m_pFileViewTimer);
            state->m_pFileViewTimer = nullptr;
        }
        if (state->m_pSlideShowTimer) {
            KillNamedTimer(state->m_pSlideShowTimer);
            state->m_pSlideShowTimer = nullptr;
        }
    }
    // ClearItems first: every row's pointer is zeroed before the FileItems it points to are
    // released.
    ClearItems();
    DeleteAllItems();
    if (CTovimeraApp *app = theApp(); app && app->m_pFileView == this)
        app->m_pFileView = nullptr;
}

// ---- entries ----

FileItem *CFileView::GetFileItem(int index) const
{
    // The row's data is the FileItem pointer given to InsertItem; a row whose data was cleared
    // yields nullptr, which is why every caller checks.
    return reinterpret_cast<FileItem *>(GetItemData(index));
}

// A linear search returning the first entry with that name; in a scan, entries from different
// folders can share a name, and only the first is found. -1 when there is none.
int CFileView::FindItemByName(const QString &name) const
{
    for (int i = 0; i < GetItemCount(); ++i) {
        const FileItem *item = GetFileItem(i);
        if (item && item->name == name)
            return i;
    }
    return -1;
}

// Zeroes every row's pointer and then frees every FileItem; the rows themselves stay, so callers
// follow with DeleteAllItems.
void CFileView::ClearItems()
{
    for (int i = 0; i < GetItemCount(); ++i)
        SetItemData(i, 0);
    m_fileItems.clear();
}

// Frees one owned FileItem and does nothing for an item it does not own; the row pointing to it
// must already be gone, as RemoveEntry ensures.
void CFileView::DeleteFileItem(FileItem *item)
{
    for (auto it = m_fileItems.begin(); it != m_fileItems.end(); ++it) {
        if (it->get() == item) {
            m_fileItems.erase(it);
            return;
        }
    }
}

// Mode 2 gives each entry its thumbnail index, any other mode its file-type icon; redraw is off
// for the loop so the list repaints once.
void CFileView::SetItemImages(int mode)
{
    SetRedraw(false);
    for (int i = 0; i < GetItemCount(); ++i) {
        if (const FileItem *item = GetFileItem(i))
            SetItemImage(i, mode == 2 ? item->thumbIndex : item->sysIcon);
    }
    SetRedraw(true);
}

void CFileView::SortList()
{
    // The entry last opened and the one last selected stay the same entries in their new places
    // (the slide show and next/previous go on from there).
    const FileItem *current = GetFileItem(m_currentItem);
    // Captured as pointers before sorting, since the sort moves rows and an index alone would then
    // name another entry.
    const FileItem *lastSelected = GetFileItem(m_lastSelected);
    const SortOrder order = CurrentSortOrder();
    if (NeedsDateTaken(order))
        RequestDatesTaken();
    // A folder is read in name order: the list is often in order already, and a stable sort
    // would leave it as it is (free icon places aside, which the sort gives up).
    bool inOrder = GetViewType() != LVS_ICON || m_thumbnailMode != 0;
    // In large-icon view without thumbnails the check is skipped and the list is always sorted;
    // elsewhere one pass looks for a neighbouring pair out of order, e.g. names A, B, D, C fail at
    // D then C and trigger the sort. A missing FileItem on either side also forces a sort.
    for (int i = 1; i < GetItemCount() && inOrder; ++i) {
        const FileItem *before = GetFileItem(i - 1);
        const FileItem *after = GetFileItem(i);
        inOrder = before && after && CompareInOrder(*before, *after, order) <= 0;
    }
    if (!inOrder) {
        // The comparator receives each row's data, that is the FileItem pointers stored at
        // insertion.
        SortItems([order](quintptr a, quintptr b) {
            return CompareInOrder(*reinterpret_cast<const FileItem *>(a),
                *reinterpret_cast<const FileItem *>(b), order);
        });
    }
    // Finds each remembered entry's new row by pointer and stops once both are found; an index
    // that named no entry before the sort is left as it was.
    for (int i = 0; i < GetItemCount() && (current || lastSelected); ++i) {
        const FileItem *item = GetFileItem(i);
        if (current && item == current) {
            m_currentItem = i;
            current = nullptr;
        }
        if (lastSelected && item == lastSelected) {
            m_lastSelected = i;
            lastSelected = nullptr;
        }
    }
    // Thumbnails sit at explicit positions, so a new order has to be laid out again.
    if (m_thumbnailMode)
        ArrangeThumbnails();
}

// One icon per file type, looked up the first time the type is met: the desktop's icon theme by
// MIME type, our own icon of the kind when the theme has none.
int CFileView::IconIndexFor(const QString &path, bool isDir)
{
    // MatchExtension takes the type from the file name alone, without reading the file; the
    // database is built once and shared by every call.
    static const QMimeDatabase mimes;
    const QString key = isDir
        ? QStringLiteral("inode/directory")
        : mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    // Every directory uses the same key, so all folders share one icon slot.
    return IconIndexForType(key, isDir, isDir ? MediaKindNone : GetMediaKind(path));
}

int CFileView::IconIndexForType(const QString &mimeName, bool isDir, MediaKind kind)
{
    // Cached by MIME name: the first file of a type adds one image to each list and later files
    // reuse its index. The kind only shapes the drawn fallback icon for the first file met of that
    // type; later files of the type get the cached icon whatever their kind.
    const auto found = m_iconOfKind.constFind(mimeName);
    if (found != m_iconOfKind.cend())
        return found.value();
    static const QMimeDatabase mimes;
    QIcon icon;
    if (isDir) {
        icon = QIcon::fromTheme(QStringLiteral("folder"));
    } else {
        const QMimeType type = mimes.mimeTypeForName(mimeName);
        // The theme is tried by the type's own icon name, then by its generic icon name; when both
        // are missing, MakeEntryIcon draws one of our own at each size.
        icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    }
    auto iconImage = [&](int size) {
        return icon.isNull() ? MakeEntryIcon(isDir, kind, size) : IconImage(icon, size);
    };
    // The small list's index is the one stored and returned; it serves the large list too only
    // because both lists are added to here in step.
    const int index = m_smallIcons.Add(iconImage(16));
    m_largeIcons.Add(iconImage(32));
    m_iconOfKind.insert(mimeName, index);
    return index;
}

bool CFileView::AddEntry(int index, const DirEntry &entry, const QString &folder)
{
    // In scan mode each entry keeps the folder it was found in; otherwise every entry belongs to
    // the current folder.
    const QString used = m_scanMode == 1 ? folder : CurrentDir();
    auto item = std::make_unique<FileItem>();
    // A rejected entry returns false before anything is inserted; the unique_ptr frees the item on
    // this path and on a failed insert.
    if (!MakeFileItem(entry, used, settings().file.viewMode, *item))
        return false;
    QString path = WithSeparator(used);
    // ".." keeps the folder path itself, so the icon lookup sees a directory path instead of a
    // name that does not exist as a file.
    if (item->name != QLatin1String(".."))
        path += item->name;
    item->sysIcon = IconIndexFor(path, item->isDir);
    const int inserted = InsertItem(index, m_thumbnailMode == 1 ? QString() : item->name, -1,
        reinterpret_cast<quintptr>(item.get()));
    if (inserted < 0)
        return false;
    // Ownership moves into m_fileItems only once the row exists, so every owned item has a row
    // pointing to it.
    m_fileItems.push_back(std::move(item));
    return true;
}

void CFileView::OnUpdate(QWidget *, const QString *hint)
{
    OnUpdate(hint);
}

// With a folder, the list is emptied and that folder listed again, then the images are set for the
// current mode; without one, only a repaint.
void CFileView::OnUpdate(const QString *hint)
{
    // The same folder again is read again: new files appear and a scan's results are left.
    if (hint) {
        ClearItems();
        DeleteAllItems();
        ListFolder(*hint);
        if (m_thumbnailMode == 1) {
            SetItemImages(2);
            ArrangeThumbnails();
        } else {
            SetItemImages(1);
        }
        return;
    }
    viewport()->update();
}

int CFileView::ListFolder(const QString &folder)
{
    if (FileViewLinks::FileToolTipActive())
        FileViewLinks::HideFileToolTip();
    // -1 means no entry was opened; -2 for the last selection matches no row, so the next
    // selection always counts as new in OnItemChanged.
    m_currentItem = -1;
    m_lastSelected = -2;
    m_scanMode = 0;
    ListingRequest request;
    request.mode = ListingRequest::Folder;
    request.folder = folder;
    request.itemFolder = CurrentDir();
    request.viewMode = settings().file.viewMode;
    StartListingRun(request);
    // The count of rows at the moment the run has been started.
    return GetItemCount();
}

void CFileView::OnScan()
{
    Scan(FileViewLinks::SearchBoxText());
}

void CFileView::Scan(const QString &searchText)
{
    // The search text is kept to at most 258 characters. Scan mode 1 makes AddEntry use each
    // match's own folder and keeps the file tooltip off in mouseMoveEvent.
    m_searchText = searchText.left(258);
    ClearItems();
    DeleteAllItems();
    m_currentItem = 0;
    m_scanContinue = 1;
    m_scanMode = 1;
    FileViewLinks::SetStatusMessage(QStringLiteral("Looking for medias..."));
    ListingRequest request;
    request.mode = ListingRequest::Scan;
    request.folder = CurrentDir();
    request.pattern = m_searchText;
    request.viewMode = settings().file.viewMode;
    StartListingRun(request);
}

void CFileView::OpenItem(int index)
{
    FileItem *item = GetFileItem(index);
    if (!item)
        return;
    if (FileViewLinks::FileToolTipActive())
        FileViewLinks::HideFileToolTip();
    m_currentItem = index;
    if (item->isDir) {
        // ".." goes to the parent of the entry's folder; any other directory is entered by
        // appending its name.
        QString path = WithSeparator(item->folder);
        if (item->name != QLatin1String(".."))
            path += item->name;
        else
            path = ParentFolder(item->folder);
        const QString folder = path;
        // When the folder is not taken up through FileViewLinks, the view sets the current folder
        // itself and lists it.
        if (!FileViewLinks::SelectFolderInTree(folder)) {
            // Without a tree the selection's own work: the folder becomes current and is listed.
            if (AppState())
                AppState()->m_strCurrentDir = folder;
            OnUpdate(&folder);
            FileViewLinks::UpdatePathView(folder);
        }
        // Re-attaches the thumbnail list for the new listing while thumbnails are shown.
        if (m_thumbnailMode == 1)
            SetImageList(&m_thumbList, LVSIL_NORMAL);
        return;
    }
    const QString folder = item->folder;
    // A file's path is built from its label, which renaming keeps equal to its name.
    const QString full = WithSeparator(folder) + item->label;
    const MediaKind kind = item->kind;
    FileViewLinks::UpdatePathView(folder);
    viewport()->repaint();
    // Only entries of a known media kind are handed to OpenDocument; others just update the path
    // view.
    if (kind != MediaKindOther)
        FileViewLinks::OpenDocument(full);
}

bool CFileView::SelectNextMedia()
{
    // With no current entry (-1) the search starts at the first row.
    return SelectMediaFrom(m_currentItem + 1, +1);
}

bool CFileView::SelectPreviousMedia()
{
    // The current index is clamped to the row count, so a stale index past the end (after
    // deletions) starts from the last row; with no current entry the start is -2 and nothing is
    // found.
    return SelectMediaFrom(std::min(m_currentItem, GetItemCount()) - 1, -1);
}

// Walks from start in the step's direction to the first entry that qualifies as media under the
// view mode. On no match it returns false and leaves the selection alone; m_currentItem is not
// changed here.
bool CFileView::SelectMediaFrom(int start, int step)
{
    const QString &viewMode = settings().file.viewMode;
    int found = -1;
    for (int i = start; i >= 0 && i < GetItemCount(); i += step) {
        const FileItem *item = GetFileItem(i);
        if (item && QualifiesAsMedia(*item, viewMode)) {
            found = i;
            break;
        }
    }
    if (found < 0)
        return false;
    // The step leaves one entry selected, whatever several were before.
    SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    SetItemState(found, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(found);
    return true;
}

bool CFileView::SelectFirstMedia()
{
    return SelectMediaFrom(0, +1);
}

bool CFileView::SelectLastMedia()
{
    return SelectMediaFrom(GetItemCount() - 1, -1);
}

bool CFileView::CanSelectNextMedia() const
{
    // Unlike SelectNextMedia, no current entry means there is nothing next.
    if (m_currentItem < 0)
        return false;
    const QString &viewMode = settings().file.viewMode;
    for (int i = m_currentItem + 1; i < GetItemCount(); ++i) {
        const FileItem *item = GetFileItem(i);
        if (item && QualifiesAsMedia(*item, viewMode))
            return true;
    }
    return false;
}

bool CFileView::CanSelectPreviousMedia() const
{
    const QString &viewMode = settings().file.viewMode;
    // Same clamp as SelectPreviousMedia, so the two agree on where the search begins.
    for (int i = std::min(m_currentItem, GetItemCount()) - 1; i >= 0; --i) {
        const FileItem *item = GetFileItem(i);
        if (item && QualifiesAsMedia(*item, viewMode))
            return true;
    }
    return false;
}

// ---- display modes ----

void CFileView::SetDisplayMode(int command)
{
    // Asking for thumbnails while they are shown changes nothing.
    if (command == ID_VIEW_THUMBNAILS && m_thumbnailMode == 1)
        return;
    // The entry at the top left is noted before switching to small icons or details.
    if (command == ID_VIEW_SMALLICONS || command == ID_VIEW_DETAIL)
        NoteTopItem();
    // Any command other than thumbnails leaves thumbnail mode; the default case only turns redraw
    // back on and leaves the styles as they were.
    m_thumbnailMode = command == ID_VIEW_THUMBNAILS ? 1 : 0;
    FileViewLinks::CheckModeButton(command);
    SetRedraw(false);
    switch (command) {
    case ID_VIEW_THUMBNAILS:
        // Thumbnails drop auto-arrange because ArrangeThumbnails places every entry itself; the
        // other views turn it on.
        ModifyStyle(LVS_TYPEMASK | LVS_OWNERDRAWFIXED | LVS_AUTOARRANGE, LVS_ICON);
        SetImageList(&m_thumbList, LVSIL_NORMAL);
        break;
    case ID_VIEW_LARGEICONS:
        ModifyStyle(LVS_TYPEMASK | LVS_OWNERDRAWFIXED, LVS_ICON | LVS_AUTOARRANGE);
        SetImageList(&m_largeIcons, LVSIL_NORMAL);
        break;
    case ID_VIEW_SMALLICONS:
        ModifyStyle(LVS_TYPEMASK | LVS_OWNERDRAWFIXED, LVS_LIST | LVS_AUTOARRANGE);
        break;
    case ID_VIEW_DETAIL:
        ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_AUTOARRANGE);
        break;
    default:
        SetRedraw(true);
        return;
    }
    setHorizontalScrollBarPolicy(
        m_thumbnailMode == 1 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    SetListBkColor(GetSysColor(COLOR_WINDOW));
    SetListTextBkColor(GetSysColor(COLOR_WINDOW));
    SetItemImages(m_thumbnailMode == 1 ? 2 : 1);
    // The command is kept in the settings; InsertSavedImage reads it to know whether details are
    // showing.
    settings().environment.itemsType = command;
    SetRedraw(false);
    // Labels change with the mode: the six-space blank in thumbnails, the file's label otherwise.
    for (int i = 0; i < GetItemCount(); ++i) {
        if (const FileItem *item = GetFileItem(i))
            SetItemText(i, m_thumbnailMode == 1 ? kSixSpaces : item->label);
    }
    SetRedraw(true);
    EnsureCurrentVisible();
    if (m_thumbnailMode == 1)
        ArrangeThumbnails();
}

void CFileView::AttachThumbnailList()
{
    SetImageList(&m_thumbList, LVSIL_NORMAL);
}

void CFileView::ArrangeThumbnails()
{
    if (m_thumbnailMode == 1)
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Negative sizes from FileViewLinks mean none is known, and the widget's own size is used
    // instead.
    int paneWidth = FileViewLinks::FileColumnWidth();
    if (paneWidth < 0)
        paneWidth = width();
    int paneHeight = FileViewLinks::BrowseAreaHeight();
    if (paneHeight < 0)
        paneHeight = height();
    // A cell is the thumbnail plus its border on both sides, e.g. 160 × 120 with border 4 gives
    // cells of 168 × 128.
    const int cellWidth = settings().thumbnail.width + 2 * settings().thumbnail.border;
    const int cellHeight = settings().thumbnail.height + 2 * settings().thumbnail.border;
    const ThumbnailGrid grid = ComputeThumbnailGrid(paneWidth, paneHeight, cellWidth, cellHeight);
    // Columns and rows are kept even when the grid is not valid, since PaintThumbnailLabels reads
    // them for its painting range.
    m_columns = grid.columns;
    m_rows = grid.rows;
    if (!grid.valid)
        return;
    SetRedraw(false);
    for (int i = 0; i < GetItemCount(); ++i)
        SetItemPosition(i, ThumbnailPosition(grid, i, cellWidth, cellHeight));
    SetRedraw(true);
}

void CFileView::EnsureCurrentVisible()
{
    // In the details view the current entry is not scrolled to.
    if (GetViewType() == LVS_REPORT)
        return;
    EnsureVisible(m_currentItem);
}

void CFileView::DeselectCurrent()
{
    if (m_currentItem == -1)
        return;
    // The current entry loses both selection and focus first; any other selected entries are then
    // cleared too.
    SetItemState(m_currentItem, 0, LVIS_SELECTED | LVIS_FOCUSED);
    // Every other selected entry too: nothing stays selected.
    if (GetNextItem(-1, LVNI_SELECTED) >= 0)
        SetItemState(-1, 0, LVIS_SELECTED);
}

void CFileView::NoteTopItem()
{
    m_topItem = -1;
    // Probes points every 5 pixels down to 45 and every 20 pixels across to 180, row by row, and
    // keeps the first entry hit; -1 when none is under any of them.
    for (int y = 0; y <= 45; y += 5) {
        for (int x = 0; x <= 180; x += 20) {
            const int found = HitTest(QPoint(x, y));
            if (found >= 0) {
                m_topItem = found;
                return;
            }
        }
    }
}

void CFileView::ToggleSlideShow()
{
    CApplicationState *state = AppState();
    if (!state)
        return;
    // Three cases: no timer and not suspended starts one at the setting's delay in seconds,
    // converted to milliseconds; no timer but suspended only lifts the suspension; a running timer
    // is killed and the suspension lifted.
    if (!state->m_pSlideShowTimer) {
        if (!FileViewLinks::SlideShowSuspended())
            state->m_pSlideShowTimer
                = new CNamedTimer(settings().player.slideShowDelay * 1000, "SLIDESHOW");
        else
            FileViewLinks::SetSlideShowSuspended(false);
        return;
    }
    KillNamedTimer(state->m_pSlideShowTimer);
    state->m_pSlideShowTimer = nullptr;
    FileViewLinks::SetSlideShowSuspended(false);
}

void CFileView::OnSlideShowStep()
{
    const bool moved
        = settings().player.slideShowForward ? SelectNextMedia() : SelectPreviousMedia();
    // Each tick steps one media entry in the set direction; when there is none further, the timer
    // is stopped, so the show ends at the last (or first) media.
    if (moved)
        return;
    if (CApplicationState *state = AppState(); state && state->m_pSlideShowTimer) {
        KillNamedTimer(state->m_pSlideShowTimer);
        state->m_pSlideShowTimer = nullptr;
    }
}

// ---- texts ----

QString CFileView::GetDisplayText(int index, int column) const
{
    const FileItem *item = GetFileItem(index);
    // Rows without a FileItem fall back to the base text for every column.
    if (!item)
        return CListViewEx::GetDisplayText(index, column);
    switch (column) {
    case 0:
        return CListViewEx::GetDisplayText(index, column); // the item's own text
    case 1:
        return SizeText(item->size);
    case 2:
        return DateText(item->modified);
    case 3:
        return TypeText(*item);
    default:
        return QString();
    }
}

void CFileView::SetCountPane(const QString &text)
{
    // The text is kept as well as shown, so the view can hand it out again later.
    m_countText = text;
    FileViewLinks::SetCountPaneText(text);
}

// ---- selection, keys and mouse ----

void CFileView::OnItemChanged(int, unsigned, unsigned)
{
    // The entry clicked last (Ctrl and Shift clicks move the focus to it) is the one shown. A
    // Ctrl click that takes it out of the selection leaves the shown one; while the focus moves
    // between entries it rests on none, and only a lone selection counts then.
    const int focused = GetNextItem(-1, LVNI_FOCUSED);
    int selected = -1;
    if (focused >= 0) {
        if (!GetItemState(focused, LVIS_SELECTED))
            return;
        selected = focused;
    } else if (GetSelectedCount() == 1) {
        selected = GetNextItem(-1, LVNI_SELECTED);
    }
    // A repeated notification for the entry already handled does nothing, so it is not opened
    // twice.
    if (selected < 0 || selected == m_lastSelected)
        return;
    if (FileViewLinks::FileToolTipActive())
        FileViewLinks::HideFileToolTip();
    m_lastSelected = selected;
    const FileItem *item = GetFileItem(selected);
    // A selected directory is not entered here; only Enter or a double click opens it.
    if (item && !item->isDir)
        OpenItem(selected);
}

void CFileView::keyPressEvent(QKeyEvent *event)
{
    // Enter opens a selected directory, or otherwise acts on the viewer when it shows an image or
    // holds a video; the key then still reaches the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const int selected = GetNextItem(-1, LVNI_SELECTED);
        const FileItem *item = GetFileItem(selected);
        if (item && item->isDir)
            OpenItem(selected);
        else if (FileViewLinks::ViewerShowsImage())
            FileViewLinks::ViewerDoubleClick();
        else if (FileViewLinks::ViewerHoldsVideo())
            FileViewLinks::ToggleVideoFullScreen();
    }
    CListViewEx::keyPressEvent(event);
}

void CFileView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base class handles the click first so the selection is up to date before the hit test.
    CListViewEx::mouseDoubleClickEvent(event);
    const int index = HitTest(event->position().toPoint());
    const FileItem *item = GetFileItem(index);
    if (!item)
        return;
    if (item->isDir)
        OpenItem(index);
    else if (item->kind == MediaKindImage)
        FileViewLinks::ViewerDoubleClick();
}

void CFileView::mouseMoveEvent(QMouseEvent *event)
{
    // A drag starts once the pointer, with the left button held and no label being edited, has
    // moved the platform's drag distance from where it was armed; it is disarmed at once and the
    // move goes no further.
    if (m_dragArmed && (event->buttons() & Qt::LeftButton) && m_editing == 0
        && (event->position().toPoint() - m_dragStart).manhattanLength()
            >= QApplication::startDragDistance()) {
        m_dragArmed = false;
        StartFileDrag();
        return;
    }
    CListViewEx::mouseMoveEvent(event);
    FileViewLinks::ViewerMouseMove(event->globalPosition(), event->buttons(), event->modifiers());
    const CApplicationState *state = AppState();
    // No tooltip while the setting is off, during a scan, while editing, or while the thumbnail
    // timer runs.
    if (!settings().thumbnail.toolTip || m_scanMode != 0 || m_editing != 0
        || (state && state->m_pFileViewTimer))
        return;
    unsigned flags = 0;
    const int index = HitTest(event->position().toPoint(), &flags);
    // The tooltip is hidden whenever the pointer reaches another entry, leaves all entries, or in
    // thumbnails is off the picture. The first move onto an entry only records it; the tooltip
    // starts on a later move over the same entry.
    if (index != m_toolTipItem || index < 0
        || (m_thumbnailMode == 1 && !(flags & LVHT_ONITEMICON))) {
        m_toolTipItem = index;
        if (FileViewLinks::FileToolTipActive())
            FileViewLinks::HideFileToolTip();
        return;
    }
    if (!FileViewLinks::FileToolTipActive()) {
        if (const FileItem *item = GetFileItem(index))
            FileViewLinks::StartFileToolTip(FileToolTipText(*item));
    }
}

void CFileView::focusInEvent(QFocusEvent *event)
{
    // Thumbnail mode takes the focus without the list's own focus painting.
    if (m_thumbnailMode == 1)
        return;
    CListViewEx::focusInEvent(event);
}

void CFileView::resizeEvent(QResizeEvent *event)
{
    CListViewEx::resizeEvent(event);
    if (m_thumbnailMode == 1)
        ArrangeThumbnails();
}

// ---- renaming, sorting, deleting ----

bool CFileView::OnBeginLabelEdit(int index)
{
    // m_oldName keeps the label on disk, and the editor shows that label rather than the six-space
    // blank of thumbnail mode.
    FileItem *item = GetFileItem(index);
    if (!item)
        return false;
    if (FileViewLinks::FileToolTipActive())
        FileViewLinks::HideFileToolTip();
    m_editing = 1;
    m_oldName = item->label;
    SetItemText(index, item->label);
    if (QLineEdit *editor = GetEditControl())
        editor->setText(item->label);
    return true;
}

void CFileView::OnEndLabelEdit(int index, const QString *text)
{
    FileItem *item = GetFileItem(index);
    if (!item) {
        m_editing = 0;
        return;
    }
    // What the row shows again if the rename fails.
    const QString shownText = m_thumbnailMode == 1 ? kSixSpaces : item->label;
    // A null text means the edit was cancelled: only the thumbnail blank is put back.
    if (!text) {
        if (m_thumbnailMode == 1)
            SetItemText(index, kSixSpaces);
        m_editing = 0;
        return;
    }
    const QString newName = *text;
    // An entry with no folder of its own belongs to the current folder.
    const QString folder = item->folder.isEmpty() ? CurrentDir() : item->folder;
    const QString from = WithSeparator(folder) + m_oldName;
    const QString to = WithSeparator(folder) + newName;
    // A name with a separator would move the file elsewhere; an existing name is never replaced.
    bool renamed = false;
    const bool acceptable = !newName.isEmpty() && !newName.contains(QLatin1Char('/'))
        && !newName.contains(QDir::separator()) && newName != QLatin1String(".")
        && newName != QLatin1String("..") && m_oldName != QLatin1String("..");
    // The same name counts as done without touching the disk.
    if (acceptable && newName == m_oldName) {
        renamed = true;
    } else if (acceptable) {
        const QFileInfo target(to);
        // A name that exists, even as a link to nothing, is refused; directories are renamed
        // through QDir, files through QFile.
        if (!target.exists() && !target.isSymLink())
            renamed = QFileInfo(from).isDir() ? QDir().rename(from, to) : QFile::rename(from, to);
    }
    if (!renamed) {
        SetItemText(index, shownText);
        m_editing = 0;
        // Any failure restores the row's text and ends editing before the message appears.
        AfxMessageBox(IDS_CANNOT_RENAME);
        return;
    }
    item->label = newName;
    item->name = newName;
    // Save and the title follow the open file to its new name.
    FileViewLinks::RenameDocument(from, to);
    SetItemText(index, m_thumbnailMode == 1 ? kSixSpaces : newName);
    SortList();
    if (m_thumbnailMode == 1)
        ArrangeThumbnails();
    // Found again by name after sorting; with duplicate names this is the first match.
    EnsureVisible(FindItemByName(newName));
    m_editing = 0;
}

void CFileView::OnColumnClick(int column)
{
    // Clicks on the header of an empty list are ignored.
    if (GetItemCount() == 0)
        return;
    // A second click on the same column turns the order round.
    SetSortOrder(OrderAfterColumnClick(CurrentSortOrder(), column));
}

void CFileView::DeleteSelectedFile()
{
    // Every selected file; directories are never deleted.
    std::vector<FileItem *> chosen;
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED)) {
        FileItem *item = GetFileItem(i);
        if (item && !item->isDir)
            chosen.push_back(item);
    }
    if (chosen.empty())
        return;
    if (FileViewLinks::FileToolTipActive())
        FileViewLinks::HideFileToolTip();
    // Into the desktop's trash, so that a mistaken Yes can be undone; for good only where there
    // is no trash, and then the question says so. One question for all of them.
    const bool toTrash = m_bTrashAvailable;
    const bool several = chosen.size() > 1;
    // Several files are named by their count, a single one by its label.
    const QString subject = several ? QString::number(chosen.size()) : chosen.front()->label;
    QString question;
    if (several)
        question = LoadString(toTrash ? IDS_DELETE_FILES : IDS_DELETE_FILES_FOR_GOOD)
                       .replace(QStringLiteral("%1"), subject);
    else if (toTrash)
        question = QStringLiteral("Delete ") + subject + QStringLiteral("?");
    else
        question = LoadString(IDS_DELETE_FOR_GOOD).replace(QStringLiteral("%1"), subject);
    const int answer = AfxMessageBox(question, MessageButtons::YesNo, MessageIcon::Question);
    if (answer == IDYES) {
        QStringList left;
        for (FileItem *item : chosen) {
            const QString path = WithSeparator(item->folder) + item->label;
            // Zero means removed; otherwise the value is a message id, loaded with the path in
            // place of %1.
            const unsigned failure = RemoveFile(item, path, toTrash);
            if (failure == 0)
                continue;
            // One file: the reason in its own words; several: one summary at the end.
            if (!several)
                AfxMessageBox(LoadString(failure).replace(QStringLiteral("%1"), path),
                    MessageButtons::Ok, MessageIcon::Error);
            left << item->label;
        }
        if (several && !left.isEmpty())
            AfxMessageBox(LoadString(toTrash ? IDS_FILES_NOT_TRASHED : IDS_FILES_NOT_DELETED)
                              .replace(QStringLiteral("%1"), left.join(QLatin1Char('\n'))),
                MessageButtons::Ok, MessageIcon::Error);
        // The layout is redone only when at least one file went.
        if (left.size() < qsizetype(chosen.size()))
            ArrangeThumbnails();
    }
    // The counts are shown again whatever the answer, No included.
    SetCountPane(CountText(m_imageCount, m_videoCount));
}

unsigned CFileView::RemoveFile(FileItem *item, const QString &path, bool toTrash)
{
    // An open video of that path is closed before the file is touched.
    if (item->kind == MediaKindVideo)
        FileViewLinks::CloseVideoIfOpen(path);
    const QFileInfo before(path);
    // A link whose target is missing still counts as present and can be removed.
    if (!before.exists() && !before.isSymLink())
        return AFX_IDP_FILE_NOT_FOUND;
    if (toTrash) {
        if (!MoveFileToTrash(path))
            return IDS_CANNOT_TRASH;
    } else if (!QFile::remove(path)) {
        return AFX_IDP_FILE_ACCESS_DENIED;
    }
    // The title and the viewer stop naming a file that is gone.
    FileViewLinks::ForgetDocument(path);
    // Only after the file is gone from disk does its row leave the list.
    RemoveEntry(item);
    return 0;
}

void CFileView::RemoveEntry(FileItem *item)
{
    // The entry's row is found by pointer; an item with no row changes nothing, not even the
    // counts.
    int index = -1;
    for (int i = 0; i < GetItemCount(); ++i) {
        if (GetFileItem(i) == item) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    if (item->kind == MediaKindImage)
        --m_imageCount;
    else if (item->kind == MediaKindVideo)
        --m_videoCount;
    // The row goes before its FileItem, so no row is left pointing at freed memory.
    DeleteItem(index);
    DeleteFileItem(item);
    // Indexes after the removed entry moved up by one.
    if (m_currentItem == index)
        m_currentItem = -1;
    else if (m_currentItem > index)
        --m_currentItem;
    if (m_lastSelected == index)
        m_lastSelected = -2;
    else if (m_lastSelected > index)
        --m_lastSelected;
}

// Full paths of the selected files in list order; directories are left out.
QStringList CFileView::SelectedFilePaths() const
{
    QStringList paths;
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED)) {
        const FileItem *item = GetFileItem(i);
        if (item && !item->isDir)
            paths << WithSeparator(item->folder) + item->label;
    }
    return paths;
}

// Reads the entry from disk and makes its thumbnail cell right away; -1 when the entry cannot be
// read or added.
int CFileView::AddSavedImage(int index, const QString &path)
{
    DirEntry entry;
    if (!ReadDirectoryEntry(path, entry))
        return -1;
    return InsertSavedImage(index, entry, true);
}

// Takes the entry as given but only when its name matches the path's file name; the cell is
// refreshed later through the queue.
int CFileView::AddSavedImage(int index, const QString &path, const DirEntry &entry)
{
    if (entry.name != QFileInfo(path).fileName())
        return -1;
    return InsertSavedImage(index, entry, false);
}

int CFileView::InsertSavedImage(int index, const DirEntry &entry, bool cellNow)
{
    // The entry is placed in the current folder by its name, whatever folder the given path names.
    const QString folder = CurrentDir();
    const QString full = WithSeparator(folder) + entry.name;
    if (!IsAcceptedImage(full))
        return -1;
    auto item = std::make_unique<FileItem>();
    item->isDir = false;
    item->kind = MediaKindImage;
    item->label = entry.name;
    item->name = entry.name;
    item->folder = folder;
    item->size = entry.size;
    item->modified = entry.modified;
    item->sysIcon = IconIndexFor(full, false);
    FileItem *raw = item.get();
    const int inserted = InsertItem(
        index, m_thumbnailMode == 1 ? QString() : entry.name, -1, reinterpret_cast<quintptr>(raw));
    if (inserted < 0)
        return -1;
    m_fileItems.push_back(std::move(item));
    EnsureThumbList();
    // Every new image starts with the question-mark cell; when it cannot be added, index 0 is used
    // instead.
    raw->thumbIndex = m_thumbList.Add(m_pQuestionCell);
    if (raw->thumbIndex < 0)
        raw->thumbIndex = 0;
    if (cellNow)
        RefreshThumbnail(full, inserted, MediaKindImage);
    // Sorting can move the new row, so its place is found again by pointer.
    SortList();
    int now = inserted;
    for (int i = 0; i < GetItemCount(); ++i) {
        if (GetFileItem(i) == raw) {
            now = i;
            break;
        }
    }
    if (m_thumbnailMode == 1) {
        SetItemImage(now, raw->thumbIndex);
        Update(now);
        viewport()->update();
    } else if (settings().environment.itemsType == ID_VIEW_DETAIL) {
        SetDisplayMode(ID_VIEW_DETAIL);
    } else {
        SetItemImages(1);
    }
    // The new image counts before the count pane is updated.
    ++m_imageCount;
    SetCountPane(CountText(m_imageCount, m_videoCount));
    // Found again by its path when the cell is ready: the list may be sorted meanwhile.
    if (!cellNow)
        QueueCellRefresh(full);
    return now;
}

// ---- painting ----

void CFileView::EraseBackground(QPainter &painter, const QRect &rect)
{
    // Thumbnail mode paints its background in the menu colour, other views in the window colour.
    painter.fillRect(rect, ToQColor(GetSysColor(m_thumbnailMode == 1 ? COLOR_MENU : COLOR_WINDOW)));
}

void CFileView::OnPaint(QPaintEvent *event)
{
    const COLORREF textBack = GetTextBkColor();
    if (m_thumbnailMode == 1) {
        // The list's own labels vanish against the menu colour; ours are painted after.
        SetTextColor(GetSysColor(COLOR_MENU));
        SetTextBkColor(GetSysColor(COLOR_MENU));
    }
    DefaultPaint(event);
    // Afterwards the text colour returns to 0 (black), the text background to what it was, and the
    // background to the window colour.
    SetTextColor(0);
    SetTextBkColor(textBack);
    SetBkColor(GetSysColor(COLOR_WINDOW));
}

void CFileView::PaintOverlay(QPainter &painter, const QRect &update)
{
    // Details get grid lines, thumbnails their own labels; other views get nothing extra.
    if (GetViewType() == LVS_REPORT)
        PaintDetailGrid(painter);
    else if (m_thumbnailMode == 1)
        PaintThumbnailLabels(painter, update);
}

void CFileView::PaintDetailGrid(QPainter &painter)
{
    const int count = GetItemCount();
    const int rowHeight = GetRowHeight();
    const int clientWidth = viewport()->width();
    const int scrollX = horizontalScrollBar()->value();
    const int scrollY = verticalScrollBar()->value();
    painter.setPen(QPen(QColor(0xE6, 0xE6, 0xE6), 1));
    int x = -scrollX;
    // One vertical line at the right edge of each column, stopping at the first edge past the
    // client width; each runs down to the bottom of the last row.
    for (int column = 0; column < GetColumnCount(); ++column) {
        x += GetColumnWidth(column);
        if (x >= clientWidth)
            break;
        painter.drawLine(x - 1, 0, x - 1, rowHeight * count - scrollY);
    }
    // Only the lines that fall in the window.
    const int first = std::max(1, scrollY / rowHeight);
    const int last = std::min(count, (scrollY + viewport()->height()) / rowHeight + 1);
    for (int k = first; k <= last; ++k) {
        const int y = k * rowHeight - scrollY - 1;
        painter.drawLine(0, y, clientWidth, y);
    }
}

int CFileView::FirstVisibleThumbnail(const QPoint &from) const
{
    // The first entry under the 200 × 50 corner of the area: one pass over the entries' places,
    // not a hit test of the whole list for every point of the corner (a big folder repaints
    // while it is being listed).
    const QRect corner(from, QSize(201, 51));
    for (int i = 0; i < GetItemCount(); ++i) {
        if (GetItemRect(i, LVIR_ICON).intersects(corner)
            || GetItemRect(i, LVIR_LABEL).intersects(corner))
            return i;
    }
    return -1;
}

QRect CFileView::ThumbnailLabelRect(int index) const
{
    const QRect icon = GetItemRect(index, LVIR_ICON);
    const QRect label = GetItemRect(index, LVIR_LABEL);
    // The label band spans the icon's width less 8 pixels on each side and the label's height.
    return QRect(QPoint(icon.left() + 8, label.top()), QPoint(icon.right() - 8, label.bottom()));
}

void CFileView::PaintThumbnailLabels(QPainter &painter, const QRect &update)
{
    const int count = GetItemCount();
    int first = FirstVisibleThumbnail(update.topLeft());
    if (first < 0 || count == 0)
        return;
    // Painting starts one row before the first entry found and covers one row more than the grid
    // holds, e.g. 4 columns, 3 rows, first found 10: entries 6 to 22 at most.
    const int columns = std::max(m_columns, 1);
    first = std::max(0, first - columns);
    const int last = std::min(count - 1, first + columns * (m_rows + 1));
    const QFontMetrics metrics = painter.fontMetrics();
    const QColor highlight = ToQColor(GetSysColor(COLOR_HIGHLIGHT));
    for (int i = first; i <= last; ++i) {
        const FileItem *item = GetFileItem(i);
        if (!item)
            continue;
        const bool selected = GetItemState(i, LVIS_SELECTED) != 0;
        const QRect icon = GetItemRect(i, LVIR_ICON);
        QColor text = Qt::black;
        // The band's colour follows the kind: the image or video colour from the settings, the
        // window colour otherwise.
        QColor back = ToQColor(item->kind == MediaKindImage ? settings().thumbnail.imageColor
                : item->kind == MediaKindVideo              ? settings().thumbnail.videoColor
                                                            : GetSysColor(COLOR_WINDOW));
        // Selection colours apply only when no label is being edited.
        if (selected && m_editing == 0) {
            text = ToQColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
            back = highlight;
        }
        // The entry being edited gets no painted label, so the editor is not covered.
        if (EditingItem() != i) {
            // 16 pixels fewer than the icon, matching the 8 pixels the band leaves on each side.
            const int widthForText = icon.width() - 16;
            const QRect band = ThumbnailLabelRect(i);
            painter.fillRect(band, back);
            painter.setPen(text);
            painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine,
                ShortenToWidth(metrics, item->label, widthForText, 0));
        }
        if (selected) {
            // Windows-style rectangles: right and bottom are exclusive.
            const int L = icon.left(), T = icon.top();
            const int R = icon.left() + icon.width(), B = icon.top() + icon.height();
            // Four bars 3 pixels thick frame the selected picture, inset 8 pixels at the sides and
            // 2 at the top and bottom.
            painter.fillRect(QRect(QPoint(L + 8, T + 2), QPoint(L + 11 - 1, B - 2 - 1)), highlight);
            painter.fillRect(QRect(QPoint(L + 8, T + 2), QPoint(R - 8 - 1, T + 5 - 1)), highlight);
            painter.fillRect(QRect(QPoint(R - 11, T + 2), QPoint(R - 8 - 1, B - 2 - 1)), highlight);
            painter.fillRect(QRect(QPoint(L + 8, B - 5), QPoint(R - 8 - 1, B - 2 - 1)), highlight);
        }
    }
}

void CFileView::DrawItem(QPainter &painter, int index, const QRect &bounds)
{
    const FileItem *item = GetFileItem(index);
    const unsigned state = GetItemState(index, ~0u);
    // Drop highlighting paints like selection.
    const bool highlighted = (state & LVIS_DROPHILITED) || (state & LVIS_SELECTED);
    const QRect label = GetItemRect(index, LVIR_LABEL);
    const QRect icon = GetItemRect(index, LVIR_ICON);
    // The highlight runs from the label's left edge to the row's right end, leaving the icon's
    // left margin unfilled.
    const QRect highlightRect(
        QPoint(label.left(), bounds.top()), QPoint(bounds.right(), bounds.bottom()));
    const QFontMetrics metrics = painter.fontMetrics();
    // Two space widths serve as cell padding: half on the left of the name and the full amount on
    // its right.
    const int offset = 2 * metrics.horizontalAdvance(QLatin1Char(' '));
    const QColor highlight = ToQColor(GetSysColor(COLOR_HIGHLIGHT));
    QColor textColor = Qt::black;
    if (highlighted) {
        textColor = ToQColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        painter.fillRect(highlightRect, highlight);
    } else {
        const MediaKind kind = item ? item->kind : MediaKindOther;
        painter.fillRect(highlightRect,
            ToQColor(kind == MediaKindImage  ? settings().thumbnail.imageColor
                    : kind == MediaKindVideo ? settings().thumbnail.videoColor
                                             : GetSysColor(COLOR_WINDOW)));
    }
    painter.save();
    const int firstWidth = GetColumnWidth(0);
    // The icon and name are clipped to the first column so a long name never spills into the size
    // column.
    painter.setClipRect(QRect(bounds.left(), bounds.top(), firstWidth, bounds.height()));
    // With no small image list no icon is drawn; the icon is centred vertically in its rectangle.
    if (const CImageList *small = GetImageList(LVSIL_SMALL))
        small->Draw(painter, GetItemImage(index),
            icon.topLeft() + QPoint(0, (icon.height() - small->ImageSize().height()) / 2),
            highlighted, highlight);
    painter.setPen(textColor);
    const QRect textRect = label.adjusted(offset / 2, 0, -offset, 0);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        metrics.elidedText(GetDisplayText(index, 0), Qt::ElideRight, textRect.width()));
    painter.setClipRect(bounds);
    int x = bounds.left() + firstWidth;
    for (int column = 1; column < GetColumnCount(); ++column) {
        const int width = GetColumnWidth(column);
        const QString text = GetDisplayText(index, column);
        if (!text.isEmpty()) {
            // Each further column is inset by the padding on both sides, aligned by the column's
            // format and elided to fit; empty texts are skipped.
            const QRect cell(x + offset, bounds.top(), width - 2 * offset, bounds.height());
            Qt::Alignment align = Qt::AlignLeft;
            if (GetColumnFormat(column) == LVCFMT_RIGHT)
                align = Qt::AlignRight;
            else if (GetColumnFormat(column) == LVCFMT_CENTER)
                align = Qt::AlignHCenter;
            painter.drawText(cell, align | Qt::AlignVCenter | Qt::TextSingleLine,
                metrics.elidedText(text, Qt::ElideRight, std::max(0, cell.width())));
        }
        x += width;
    }
    painter.restore();
    // The dotted focus frame is drawn only while the widget itself has the focus.
    if ((state & LVIS_FOCUSED) && hasFocus()) {
        painter.save();
        painter.setPen(QPen(textColor, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(highlightRect.adjusted(0, 0, -1, -1));
        painter.restore();
    }
}
