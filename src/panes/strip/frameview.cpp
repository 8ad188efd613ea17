/*
 * Keeps the open video's key frames as items of a list control, each carrying a pointer to a
 * KeyFrameItem that m_records owns. OpenKeyFrames settles the store name and writes a default file
 * when none exists. LoadKeyFrames then reads the file and inserts every item with placeholder text
 * and no image. It then starts a KeyFramePictureTaker, whose answers are posted back through the
 * event loop to OnPictureTaken, which puts each picture into the image list. m_pictureGeneration
 * ties those answers to one load: StopTakingPictures raises it, so late answers are dropped.
 * Labels are drawn by PaintLabels over the control's own painting, and the player, position strip,
 * tool-tip and file list are reached only through FrameViewLinks and FileViewLinks.
 */
#include "panes/strip/frameview.h"

#include "app/tovimeraapp.h"
#include "base/application.h"
#include "base/strings.h"
#include "keyframes/keyframecell.h"
#include "panes/browser/fileviewlinks.h"
#include "panes/strip/framelinks.h"
#include "platform/dialogs.h"
#include "platform/waitcursor.h"
#include "video/framegrabber.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

const Settings &settings()
{
    return AppSettings();
}

// Leaves a message id for a later ShowPendingMessage; without an application state the id is
// dropped.
void SetPendingMessage(unsigned id)
{
    if (CApplicationState *state = AppState())
        state->m_nPendingMessage = id;
}

// Both helpers give an empty string while there is no application state, and StoreKeyFrames then
// saves nothing.
QString DocName()
{
    const CApplicationState *state = AppState();
    return state ? state->m_strDocName : QString();
}

QString DocDir()
{
    const CApplicationState *state = AppState();
    return state ? state->m_strDocDir : QString();
}

} // namespace

CFrameView::CFrameView(QWidget *parent)
    : CListCtrl(parent)
{
    // Registers the strip so other panes can reach it; the destructor clears the pointer only
    // while it still points here.
    if (CTovimeraApp *app = theApp())
        app->m_pFrameView = this;
    // Icon view, many selections, editable labels; every label is painted by the strip.
    ModifyStyle(LVS_TYPEMASK, LVS_SHOWSELALWAYS | LVS_EDITLABELS | LVS_OWNERDRAWFIXED);
    setFrameShape(QFrame::Box);
    const COLORREF menu = GetSysColor(COLOR_MENU);
    SetBkColor(menu);
    SetTextBkColor(menu);
    // The pictures are laid out as one row, so only the horizontal scroll bar is offered.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setEnabled(false);
    // Tracking on both widgets delivers moves without a pressed button, which the hover tool-tip
    // in mouseMoveEvent needs.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

CFrameView::~CFrameView()
{
    // Destroys the picture taker first, so its callbacks, which capture this, stop posting
    // answers.
    StopTakingPictures();
    CTovimeraApp *app = theApp();
    if (app && app->m_pFrameView == this)
        app->m_pFrameView = nullptr;
}

float CFrameView::Aspect() const
{
    return FrameViewLinks::VideoAspect();
}

QString CFrameView::StoreName(const QString &videoName) const
{
    // The store name adopted at load is reused for the loaded video; any other name is derived
    // afresh from the document folder.
    if (!m_strLoadedName.isEmpty() && videoName == m_strLoadedName)
        return m_strStoreName;
    return KeyFrameStoreName(DocDir(), videoName);
}

bool CFrameView::HoldsKeyFramesOf(const QString &videoName) const
{
    // True only after a LoadKeyFrames that read this video's file; ClearKeyFrames resets
    // m_bLoaded, so an unreadable file leaves it false.
    return m_bLoaded && videoName == m_strLoadedName;
}

int CFrameView::IndexOfRecord(const KeyFrameItem *record) const
{
    // Linear search over the items; -1 once the record's item has been deleted.
    for (int i = 0; i < GetItemCount(); ++i) {
        if (GetKeyFrameItem(i) == record)
            return i;
    }
    return -1;
}

KeyFrameItem *CFrameView::GetKeyFrameItem(int index) const
{
    // The item data is the record pointer stored by InsertKeyFrame; the record itself is owned by
    // m_records.
    return reinterpret_cast<KeyFrameItem *>(GetItemData(index));
}

std::vector<std::int64_t> CFrameView::KeyFrameNumbers() const
{
    std::vector<std::int64_t> frames;
    frames.reserve(static_cast<size_t>(GetItemCount()));
    for (int i = 0; i < GetItemCount(); ++i) {
        // Items without a record are skipped, so the vector can be shorter than the item count.
        if (const KeyFrameItem *item = GetKeyFrameItem(i))
            frames.push_back(item->m_nFrame);
    }
    return frames;
}

int CFrameView::InsertKeyFrame(int index, std::int64_t frame, const QString &label)
{
    auto record = std::make_unique<KeyFrameItem>();
    record->m_nFrame = frame;
    record->m_strLabel = label;
    // The pointer stays valid after the push below, because the vector moves only the unique_ptr
    // and never the record; a refused insert lets the unique_ptr free the record on return.
    const int inserted = InsertItem(index, QString(), -1, reinterpret_cast<quintptr>(record.get()));
    if (inserted >= 0)
        m_records.push_back(std::move(record));
    return inserted;
}

void CFrameView::DeleteKeyFrame(int index)
{
    KeyFrameItem *record = GetKeyFrameItem(index);
    // The waiting job's entry is nulled before the record is freed, so OnPictureTaken skips that
    // job instead of reading freed memory.
    std::replace(m_waitingPictures.begin(), m_waitingPictures.end(), record,
        static_cast<KeyFrameItem *>(nullptr));
    DeleteItem(index);
    const auto it = std::find_if(m_records.begin(), m_records.end(),
        [record](const std::unique_ptr<KeyFrameItem> &owned) { return owned.get() == record; });
    if (it != m_records.end())
        m_records.erase(it);
}

void CFrameView::ClearKeyFrames()
{
    // Stopping the taker comes first so that no queued answer refers to the records deleted below;
    // m_bLoaded false keeps SaveKeyFrameFile from overwriting an existing file with this empty
    // strip.
    StopTakingPictures();
    m_bLoaded = false;
    CancelEditLabel();
    HideToolTip();
    m_hoverItem = -1;
    DeleteAllItems();
    m_records.clear();
    m_imageList.RemoveAll();
}

// ---- the file ----

void CFrameView::OpenKeyFrames()
{
    ClearKeyFrames();
    // A video whose file holds no cover has none: never the previous video's.
    m_nCoverFrame = -1;
    const QString name = DocName();
    m_strLoadedName = name;
    m_strStoreName = AdoptKeyFrameStore(
        DocDir(), name, settings().frame.pathName, settings().thumbnail.pathName);
    // Only a missing file gets the defaults: one that cannot be read is the user's still.
    if (!PathTaken(GetKeyFrameFilePath(m_strStoreName)))
        WriteDefaultKeyFrameFile();
    // m_strLoadedName already equals the document name, so LoadKeyFrames does not adopt the store
    // again.
    LoadKeyFrames();
}

void CFrameView::CloseKeyFrames()
{
    StopTakingPictures();
    StoreKeyFrames();
    ClearKeyFrames();
    m_strLoadedName.clear();
    m_strStoreName.clear();
    UpdateKeyFrameCount();
}

bool CFrameView::StoreKeyFrames()
{
    const QString name = DocName();
    // Nothing read from this video's file and nothing added: its file stays as it is.
    if (name.isEmpty() || (!HoldsKeyFramesOf(name) && GetItemCount() == 0))
        return true;
    if (SaveKeyFrameFile(name))
        return true;
    AfxMessageBox(IDS_CANNOT_WRITE_KEYFRAME_FILE, MessageButtons::Ok);
    return false;
}

bool CFrameView::WriteDefaultKeyFrameFile()
{
    // The frame count is narrowed to 32 bits for the file writer.
    const auto frames = static_cast<std::int32_t>(FrameViewLinks::FrameCount());
    return ::WriteDefaultKeyFrameFile(
        GetKeyFrameFilePath(StoreName(DocName())), frames, settings().frame.number);
}

bool CFrameView::SaveKeyFrameFile(const QString &name)
{
    const QString path = GetKeyFrameFilePath(StoreName(name));
    // A file the strip was not loaded from is left alone; when no file is there, one is written
    // from the strip.
    if (!HoldsKeyFramesOf(name) && PathTaken(path))
        return false;
    std::vector<KeyFrameItem> items;
    items.reserve(static_cast<size_t>(GetItemCount()));
    for (int i = 0; i < GetItemCount(); ++i) {
        if (const KeyFrameItem *item = GetKeyFrameItem(i))
            items.push_back(*item);
    }
    return WriteKeyFrameFile(path, m_nCoverFrame, QStringLiteral("Dummy"), items);
}

bool CFrameView::LoadKeyFrames()
{
    const QString name = DocName();
    // Adopts the store again only when the document changed since OpenKeyFrames.
    if (m_strLoadedName != name) {
        m_strLoadedName = name;
        m_strStoreName = AdoptKeyFrameStore(
            DocDir(), name, settings().frame.pathName, settings().thumbnail.pathName);
    }
    // The records are few bytes each and the file is read once: the strip's items come at
    // once, their pictures afterwards.
    const KeyFrameFileContents contents = ReadKeyFrameFile(GetKeyFrameFilePath(m_strStoreName));
    if (!contents.opened) {
        // An unreadable file empties the strip and leaves m_bLoaded false, so a later save will
        // not overwrite that file.
        ClearKeyFrames();
        SetPendingMessage(IDS_CANNOT_READ_KEYFRAME_FILE);
        return false;
    }
    // One more for the cover: with 3 items and a cover, count is 4, the progress gets 3, and
    // answers move it to 2, 3 and 4.
    const int count = static_cast<int>(contents.items.size()) + (contents.hasCover ? 1 : 0);

    CWaitCursor wait;
    ClearKeyFrames();
    FileViewLinks::ShowProgress(count - 1);
    // Updates stay off while the items change and are turned back on once all are inserted.
    setUpdatesEnabled(false);
    const int height = settings().frame.height;
    const QSize cell = KeyFrameCellSize(height, Aspect());
    // The image list is created anew each load, so the cell size follows the current video's
    // aspect and the height setting.
    m_imageList.Create(cell.width(), cell.height(), 10);
    SetImageList(&m_imageList, LVSIL_NORMAL);
    // Without a cover in the file, m_nCoverFrame keeps its value, which OpenKeyFrames has set to
    // -1.
    if (contents.hasCover)
        m_nCoverFrame = contents.cover;

    std::vector<KeyFramePictureTaker::Job> jobs;
    jobs.reserve(contents.items.size());
    // One layout for all of them: a layout per item grows with the square of their number.
    SetRedraw(false);
    // Item i gets placeholder text and no image (-1), and job i carries the same record and its
    // picture path, so job and item indices match until the user changes the list.
    for (size_t i = 0; i < contents.items.size(); ++i) {
        const KeyFrameItem &read = contents.items[i];
        const int index = InsertKeyFrame(static_cast<int>(i), read.m_nFrame, read.m_strLabel);
        // Stops at the first refused insert: later items are not shown and get no job.
        if (index < 0)
            break;
        SetItemText(index, Placeholder());
        SetItemImage(index, -1);
        m_waitingPictures.push_back(GetKeyFrameItem(index));
        jobs.push_back({read.m_nFrame, GetKeyFramePicturePath(m_strStoreName, read.m_nFrame)});
    }
    SetRedraw(true);
    // A damaged file still shows whatever records were read.
    if (contents.wrongFormat)
        SetPendingMessage(IDS_WRONG_KEYFRAME_FILE);
    m_bLoaded = true;
    setUpdatesEnabled(true);
    wait.Restore();
    UpdateKeyFrameCount();
    FrameViewLinks::RepaintPositionStrip();
    ArrangeKeyFrames(0);
    // Pictures are taken only after the items are laid out, and the job list is handed over by
    // move.
    StartTakingPictures(std::move(jobs));
    return true;
}

// ---- pictures ----

void CFrameView::StartTakingPictures(std::vector<KeyFramePictureTaker::Job> jobs)
{
    // Stopping first raises the generation, so the value captured below belongs to this load only.
    StopTakingPictures();
    if (jobs.empty()) {
        // With no jobs, the progress shown by LoadKeyFrames is hidden at once.
        m_waitingPictures.clear();
        FileViewLinks::HideProgress();
        return;
    }
    const int generation = m_pictureGeneration;
    m_pictureWriteFailed = false;
    const CApplicationState *state = AppState();
    // The answers come back through the event loop; a strip that is emptied or gone first
    // has stopped the taker and dropped them.
    m_pictureTaker = std::make_unique<KeyFramePictureTaker>(
        state ? state->GetDocPath() : QString(), std::move(jobs),
        [this, generation](int job, bool writeFailed) {
            QMetaObject::invokeMethod(
                this, [=, this] { OnPictureTaken(generation, job, writeFailed); },
                Qt::QueuedConnection);
        },
        [this, generation] {
            QMetaObject::invokeMethod(
                this, [=, this] { OnPicturesTaken(generation); }, Qt::QueuedConnection);
        });
}

void CFrameView::StopTakingPictures()
{
    // Raised even without a taker, so answers already queued in the event loop no longer match and
    // are dropped.
    ++m_pictureGeneration;
    if (!m_pictureTaker)
        return;
    m_pictureTaker.reset();
    m_waitingPictures.clear();
    FileViewLinks::HideProgress();
}

void CFrameView::OnPictureTaken(int generation, int job, bool writeFailed)
{
    // Answers of an earlier load or with a job index outside the waiting list are ignored.
    if (generation != m_pictureGeneration || job < 0
        || job >= static_cast<int>(m_waitingPictures.size()))
        return;
    // A write failure sticks for the whole load and is reported once by OnPicturesTaken.
    m_pictureWriteFailed = m_pictureWriteFailed || writeFailed;
    // A null entry means DeleteKeyFrame removed that item meanwhile.
    if (KeyFrameItem *record = m_waitingPictures[static_cast<size_t>(job)]) {
        // Items keep their load order unless the user inserted or removed some meanwhile.
        const int index = GetKeyFrameItem(job) == record ? job : IndexOfRecord(record);
        if (index >= 0) {
            // An unreadable picture gives image -1, and the item stays without a picture.
            SetItemImage(index,
                RenderKeyFrameCell(
                    GetKeyFramePicturePath(m_strStoreName, record->m_nFrame), index));
            Update(index);
        }
    }
    FileViewLinks::SetProgressPosition(job + 2);
}

void CFrameView::OnPicturesTaken(int generation)
{
    if (generation != m_pictureGeneration)
        return;
    // After this IsTakingPictures is false; the whole viewport is repainted once.
    m_pictureTaker.reset();
    m_waitingPictures.clear();
    FileViewLinks::HideProgress();
    viewport()->update();
    // The cache folder's trouble is told when the job that met it ends, once.
    if (m_pictureWriteFailed) {
        m_pictureWriteFailed = false;
        if (CApplicationState *state = AppState()) {
            // The message is set and shown right here rather than waiting for another caller.
            state->m_nPendingMessage = IDS_CACHE_DIRECTORY;
            state->ShowPendingMessage();
        }
    }
}

// ---- layout ----

void CFrameView::ArrangeKeyFrames(int index)
{
    const Settings::Frame &frame = settings().frame;
    // Each item's position comes from its index, so positions follow list order; redraw stays off
    // until every item is placed.
    const int spacing = KeyFrameItemSpacing(frame.height, Aspect(), frame.greyBorder != 0);
    SetRedraw(false);
    for (int i = 0; i < GetItemCount(); ++i)
        SetItemPosition(i, KeyFrameItemPosition(i, spacing, kIconInset));
    SetRedraw(true);
    // The image list and colours are set again, with the text background now the window colour,
    // and the view is forced back to icons.
    SetImageList(&m_imageList, LVSIL_NORMAL);
    SetBkColor(GetSysColor(COLOR_MENU));
    SetTextBkColor(GetSysColor(COLOR_WINDOW));
    if (GetViewType() != LVS_ICON)
        ModifyStyle(LVS_TYPEMASK, LVS_ICON);
    // Scrolls the item at index into view.
    EnsureVisible(index);
    viewport()->update();
}

void CFrameView::UpdateKeyFrameCount()
{
    // The cached count mirrors the item count and is shown in the flag tool bar's box.
    m_nKeyFrameCount = GetItemCount();
    FrameViewLinks::SetFrameCountText(QString::number(m_nKeyFrameCount));
}

// ---- taking ----

int CFrameView::FindInsertPosition(std::int64_t frame) const
{
    // Computed from the frame numbers in list order; a negative answer makes InsertCurrentFrame do
    // nothing.
    return ::FindInsertPosition(KeyFrameNumbers(), frame);
}

int CFrameView::RenderKeyFrameCell(const QString &picturePath, int)
{
    const Settings::Frame &frame = settings().frame;
    // Creates the image list when no load has created it yet; the index parameter is not used.
    if (!m_imageList.IsCreated()) {
        const QSize cell = KeyFrameCellSize(frame.height, Aspect());
        m_imageList.Create(cell.width(), cell.height(), 10);
    }
    const QImage cell
        = RenderKeyFrameCellImage(picturePath, frame.height, Aspect(), frame.greyBorder != 0);
    return cell.isNull() ? -1 : m_imageList.Add(cell);
}

void CFrameView::TakeKeyFrame(int index)
{
    CWaitCursor wait;
    KeyFrameItem *item = GetKeyFrameItem(index);
    const CApplicationState *state = AppState();
    if (!item || !state)
        return;
    const QString picture = GetKeyFramePicturePath(StoreName(state->m_strDocName), item->m_nFrame);
    // The frame on screen is decoded already: a grab would decode it again from its key frame,
    // which takes most of a second on a long group of high-definition pictures.
    QImage shown;
    std::int64_t shownNumber = -1;
    // The shown frame is used only when the capture succeeds and its number is the item's frame;
    // otherwise the frame is grabbed from the file with its number narrowed to 32 bits.
    const int grabbed
        = FrameViewLinks::CaptureShownFrame(&shown, &shownNumber) && shownNumber == item->m_nFrame
        ? WriteGrabbedPicture(shown, picture)
        : GrabVideoFrame(state->GetDocPath(), picture, static_cast<std::int32_t>(item->m_nFrame));
    FrameViewLinks::UpdatePosition();
    // After the failure message the take carries on and renders whatever file is at the path;
    // RenderKeyFrameCell gives -1 when none can be read.
    if (!grabbed) {
        wait.Restore();
        // The take is over: what it left pending (a cache folder that refused the picture) is
        // answered by this message, not carried to the next video.
        SetPendingMessage(0);
        AfxMessageBox(LoadString(IDS_PROBLEM_KEYFRAME), MessageButtons::Ok);
    }
    const int image = RenderKeyFrameCell(picture, index);
    FrameViewLinks::UpdatePosition();
    // Any earlier label of the item is replaced by the default one.
    item->m_strLabel = DefaultKeyFrameLabel();
    SetItemText(index, Placeholder());
    SetItemImage(index, image);
    ArrangeKeyFrames(index);
    FrameViewLinks::UpdatePosition();
}

void CFrameView::InsertCurrentFrame()
{
    // Does nothing without a video or while the generate setting is off.
    if (!FrameViewLinks::VideoLoaded() || !settings().frame.generate)
        return;
    const std::int64_t frame = FrameViewLinks::CurrentPosition();
    const int position = FindInsertPosition(frame);
    if (position < 0)
        return;
    if (InsertKeyFrame(position, frame, QString()) < 0) {
        AfxMessageBox(QStringLiteral("Cannot insert item: frame number=%1, item=%2")
                          .arg(static_cast<std::int32_t>(frame))
                          .arg(position),
            MessageButtons::Ok);
        return;
    }
    // The count is updated before TakeKeyFrame, which then lays out and scrolls to the new item.
    UpdateKeyFrameCount();
    TakeKeyFrame(position);
    FrameViewLinks::RepaintPositionStrip();
}

// ---- commands ----

void CFrameView::RemoveSelectedKeyFrames()
{
    // Without a selection, only the count box is refreshed.
    int selected = GetNextItem(-1, LVNI_SELECTED);
    if (selected < 0) {
        UpdateKeyFrameCount();
        return;
    }
    CancelEditLabel();
    // The first selected item's width, at least 1 so the division cannot be by zero; for example,
    // a 500-wide viewport and 120-wide items give fit 4.
    const int itemWidth = std::max(1, GetItemRect(selected, LVIR_BOUNDS).width());
    const int fit = viewport()->width() / itemWidth;
    const int first = selected;
    // The search restarts from -1 after each deletion because deleting shifts the later indices;
    // each item's picture file goes too.
    while (selected >= 0) {
        if (const KeyFrameItem *item = GetKeyFrameItem(selected))
            QFile::remove(GetKeyFramePicturePath(StoreName(DocName()), item->m_nFrame));
        DeleteKeyFrame(selected);
        selected = GetNextItem(-1, LVNI_SELECTED);
    }
    m_hoverItem = -1;
    // The scroll target comes from the remaining count, the first removed index and how many items
    // fit.
    ArrangeKeyFrames(RemovalScrollTarget(GetItemCount(), first, fit));
    FrameViewLinks::RepaintPositionStrip();
    UpdateKeyFrameCount();
}

void CFrameView::SetCoverToCurrentFrame()
{
    // The cover changes only with a video loaded and is written to the file at once.
    if (FrameViewLinks::VideoLoaded()) {
        m_nCoverFrame = static_cast<std::int32_t>(FrameViewLinks::CurrentPosition());
        FrameViewLinks::RepaintPositionStrip();
        SaveKeyFrameFile(DocName());
    }
    // The file list is told in either case, with the unchanged cover when no video is loaded.
    FrameViewLinks::SetVideoCover(DocName(), m_nCoverFrame);
}

// ---- painting ----

void CFrameView::OnPaint(QPaintEvent *event)
{
    // Both background colours are saved and restored after painting; the text colour stays the
    // menu colour.
    const COLORREF textBk = GetTextBkColor();
    const COLORREF bk = GetBkColor();
    const COLORREF menu = GetSysColor(COLOR_MENU);
    // The control's own labels vanish into the background; the strip paints its own.
    SetTextColor(menu);
    SetTextBkColor(menu);
    SetBkColor(menu);
    // The control paints first, then the labels go over it, limited to the update rectangle.
    DefaultPaint(event);
    PaintLabels(event->rect());
    SetTextBkColor(textBk);
    SetBkColor(bk);
}

void CFrameView::PaintLabels(const QRect &update)
{
    int first = -1;
    // Finds the first item under the update rectangle's left edge at height 50, trying 0, 50 and
    // 100 pixels in so that a gap between items does not end the search.
    for (int dx : {0, 50, 100}) {
        first = HitTest(QPoint(update.left() + dx, 50));
        if (first >= 0)
            break;
    }
    if (first < 0)
        return;
    // At most 21 items are painted from the first one found, e.g. items 7 to 27, or up to the last
    // item when fewer remain.
    const int last = std::min(first + 20, GetItemCount() - 1);
    const bool greyBorder = settings().frame.greyBorder != 0;
    QPainter painter(viewport());
    painter.setFont(font());
    const QFontMetrics metrics = painter.fontMetrics();
    const bool focus = HasFocusState();
    for (int i = first; i <= last; ++i) {
        const KeyFrameItem *item = GetKeyFrameItem(i);
        const QRect icon = GetItemRect(i, LVIR_ICON);
        const QRect label = GetItemRect(i, LVIR_LABEL);
        const bool selected = GetItemState(i, LVIS_SELECTED) != 0;
        // Selection is highlighted only while the strip has focus; focusInEvent repaints for that.
        const bool highlighted = selected && focus;
        const QColor text = highlighted ? ToQColor(GetSysColor(COLOR_HIGHLIGHTTEXT)) : Qt::black;
        const QColor back = ToQColor(GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        const QRect textRect = KeyFrameLabelTextRect(icon, label);
        // The item being edited shows its editor instead of label text, but still gets its frame.
        if (EditingItem() != i) {
            const QString full = KeyFrameLabelText(i, item ? item->m_strLabel : QString());
            // The whole label area takes the background, as the padded text does.
            painter.fillRect(textRect, back);
            painter.setPen(text);
            painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop,
                FitTextWithEllipsis(metrics, full, textRect.width()));
        }
        Draw3dRect(painter, KeyFrameLabelFrameRect(icon, label), GetSysColor(COLOR_3DDKSHADOW),
            GetSysColor(COLOR_BTNHIGHLIGHT));
        if (selected) {
            for (const QRect &bar : KeyFrameSelectionBars(icon, greyBorder))
                painter.fillRect(bar, ToQColor(GetSysColor(COLOR_HIGHLIGHT)));
        }
    }
}

// ---- label editing ----

bool CFrameView::OnBeginLabelEdit(int index)
{
    const KeyFrameItem *item = GetKeyFrameItem(index);
    if (!item)
        return false;
    // The real label replaces the placeholder so the edit starts from it.
    SetItemText(index, item->m_strLabel);
    if (QLineEdit *editor = GetEditControl()) {
        editor->setText(item->m_strLabel);
        unsigned color = 0;
        // The editor's base colour matches the tool-tip's when there is one.
        if (FrameViewLinks::FrameToolTipBrush(&color)) {
            QPalette palette = editor->palette();
            palette.setColor(QPalette::Base, ToQColor(color));
            editor->setPalette(palette);
        }
    }
    return true;
}

void CFrameView::OnEndLabelEdit(int index, const QString *text)
{
    KeyFrameItem *item = GetKeyFrameItem(index);
    // A null text (a cancelled edit) leaves the label; the placeholder comes back either way.
    if (item && text)
        item->m_strLabel = *text;
    SetItemText(index, Placeholder());
    Update(index);
}

void CFrameView::CommitOpenEdit()
{
    QLineEdit *editor = GetEditControl();
    if (!editor)
        return;
    const int index = EditingItem();
    // The text is read before CancelEditLabel closes the editor, then stored, so the edit is kept
    // although it is closed as cancelled.
    const QString text = editor->text();
    CancelEditLabel();
    if (KeyFrameItem *item = GetKeyFrameItem(index)) {
        item->m_strLabel = text;
        Update(index);
    }
}

// ---- mouse and keys ----

void CFrameView::HideToolTip()
{
    if (FrameViewLinks::FrameToolTipActive())
        FrameViewLinks::HideFrameToolTip();
}

void CFrameView::mouseMoveEvent(QMouseEvent *event)
{
    CListCtrl::mouseMoveEvent(event);
    // With tool-tips off, only the base handling runs.
    if (!settings().frame.toolTip)
        return;
    const QPoint point = event->position().toPoint();
    unsigned flags = 0;
    const int hit = HitTest(point, &flags);
    // A tip starts only when a move lands on the icon of the item the previous move was over, and
    // it is not restarted while one is active; any other move hides it.
    if (hit >= 0 && hit == m_hoverItem && (flags & LVHT_ONITEMICON)) {
        if (!FrameViewLinks::FrameToolTipActive()) {
            const KeyFrameItem *item = GetKeyFrameItem(hit);
            FrameViewLinks::StartFrameToolTip(
                item ? item->m_strLabel : QString(), point, GetItemRect(hit, LVIR_ICON));
        }
    } else {
        HideToolTip();
    }
    m_hoverItem = hit;
    m_hoverFlags = flags;
}

void CFrameView::mousePressEvent(QMouseEvent *event)
{
    HideToolTip();
    if (event->button() == Qt::RightButton) {
        // The main frame shows the strip's menu on the context-menu event that follows.
        event->accept();
        return;
    }
    // Buttons other than left and right, and clicks beside every item, go to the base class.
    if (event->button() != Qt::LeftButton) {
        CListCtrl::mousePressEvent(event);
        return;
    }
    unsigned flags = 0;
    const int hit = HitTest(event->position().toPoint(), &flags);
    if (hit < 0) {
        CListCtrl::mousePressEvent(event);
        return;
    }
    // A label click commits another open edit, takes focus, puts the real label in the item and
    // opens its editor, without passing the click on.
    if (flags & LVHT_ONITEMLABEL) {
        CommitOpenEdit();
        setFocus(Qt::MouseFocusReason);
        if (const KeyFrameItem *item = GetKeyFrameItem(hit))
            SetItemText(hit, item->m_strLabel);
        EditLabel(hit);
        return;
    }
    // A picture click moves the video to that frame, then the base class handles selection.
    if (const KeyFrameItem *item = GetKeyFrameItem(hit))
        FrameViewLinks::SeekToFrame(item->m_nFrame);
    CListCtrl::mousePressEvent(event);
}

void CFrameView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click is two clicks here: the second one acts like the first.
    mousePressEvent(event);
}

void CFrameView::keyPressEvent(QKeyEvent *event)
{
    HideToolTip();
    // Keys are accepted without reaching the base class, so they do nothing in the strip.
    event->accept();
}

void CFrameView::focusInEvent(QFocusEvent *event)
{
    HideToolTip();
    event->accept();
    // Repainted because the label highlight depends on focus.
    viewport()->update();
}
