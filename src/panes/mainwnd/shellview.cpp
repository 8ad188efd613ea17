#include "panes/mainwnd/shellview.h"

#include "app/tovimeraapp.h"
#include "panes/mainwnd/folderpath.h"
#include "panes/mainwnd/panes.h"
#include "panes/mainwnd/pathview.h"
#include "panes/mainwnd/places.h"
#include "platform/dialogs.h"
#include "platform/mountwatch.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

enum ItemRole { PathRole = Qt::UserRole, ExpandedOnceRole, PlaceRole, ReadingRole };

constexpr int kAskingThreads = 4;
// A few folders at a time, so that the signs follow the user's reading on a slow mount.
constexpr qsizetype kAskingBatch = 8;
// How long a click waits for the level it opens: a local disk has answered by then, so the
// level is there when the click returns; a slow mount's comes through the event loop.
constexpr int kLevelGraceMs = 20;
// The same for the levels of a walk to a typed path, all of them together.
constexpr int kWalkGraceMs = 50;

// The system's folder picture, and its open form for the selected item.
QIcon FolderIcon()
{
    static QIcon icon;
    if (icon.isNull()) {
        icon = QFileIconProvider().icon(QFileIconProvider::Folder);
        const QIcon open = QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
        for (const QSize &size : open.availableSizes())
            icon.addPixmap(open.pixmap(size), QIcon::Selected);
        if (open.availableSizes().isEmpty())
            icon.addPixmap(open.pixmap(16, 16), QIcon::Selected);
    }
    return icon;
}

// The tree's column is as wide as its widest name (resized to its contents): each name is measured
// once, not at every layout, which a level of hundreds of folders gets at each sign that changes.
class MeasuredOnceDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        const auto known = m_sizes.constFind(text);
        if (known != m_sizes.cend())
            return known.value();
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        m_sizes.insert(text, size);
        return size;
    }
    // Another font or style measures differently.
    void Forget() { m_sizes.clear(); }

private:
    mutable QHash<QString, QSize> m_sizes;
};

} // namespace

// A level read on the reading thread, handed to the tree when it is done.
struct CShellView::LevelRead
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    QStringList names;
};

// A walk's reads on the reading thread: whether the path exists, then every level from the first
// one the tree has not read down to the folder the path names.
struct CShellView::WalkRead
{
    QString path;
    QString start; // the first level to read; empty when the tree has them all
    QStringList rest; // the names below it
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool exists = false;
    QHash<QString, QStringList> levels; // the sub-folders by folder

    void Read()
    {
        const bool found = FolderPathExists(path);
        QHash<QString, QStringList> read;
        if (found && !start.isEmpty()) {
            // The tree matches names as the walk on the window's thread will: the same levels.
            QString folder = start;
            for (qsizetype i = 0;; ++i) {
                const QStringList names = ListSubFolders(folder);
                read.insert(folder, names);
                const int match = i < rest.size() ? MatchFolderName(names, rest.at(i)) : -1;
                if (match < 0)
                    break;
                folder = JoinFolder(folder, names.at(match));
            }
        }
        {
            const std::lock_guard lock(mutex);
            exists = found;
            levels = std::move(read);
            done = true;
        }
        finished.notify_all();
    }
};

CShellView::CShellView(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setItemDelegate(new MeasuredOnceDelegate(this));
    header()->hide();
    // Deep folders can be scrolled to sideways; the tree itself stays at the left edge.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setFrameShape(QFrame::StyledPanel);
    connect(this, &QTreeWidget::itemExpanded, this, &CShellView::OnItemExpanding);
    connect(this, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *current, QTreeWidgetItem *) { OnSelChanged(current); });
    if (CTovimeraApp *app = theApp())
        app->m_pShellView = this;
    // A card put in after start-up appears without a restart.
    m_mountWatch = new CMountWatch(this);
    connect(m_mountWatch, &CMountWatch::MountsChanged, this, &CShellView::RefreshPlaces);
    // Round trips to a slow mount overlap; on a local disk each look is a few microseconds.
    m_asking.setMaxThreadCount(kAskingThreads);
    m_reading.setMaxThreadCount(1);
}

CShellView::~CShellView()
{
    // The thread answers into this tree: it stops after the folder it is looking at.
    m_stopAsking = true;
    m_asking.clear();
    m_asking.waitForDone();
    m_reading.clear();
    m_reading.waitForDone();
    // Emptying the tree on the way out is no selection by the user.
    blockSignals(true);
}

QString CShellView::ItemPath(const QTreeWidgetItem *item)
{
    return item ? item->data(0, PathRole).toString() : QString();
}

bool CShellView::IsExpandedOnce(const QTreeWidgetItem *item)
{
    return item && item->data(0, ExpandedOnceRole).toBool();
}

QTreeWidgetItem *CShellView::InsertFolder(
    QTreeWidgetItem *parent, const QString &path, const QString &text)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    SetUpFolderItem(item, path, text);
    AskForSubFolders(item);
    return item;
}

QTreeWidgetItem *CShellView::InsertPlace(int index, const Place &place)
{
    auto *item = new QTreeWidgetItem;
    SetUpFolderItem(item, place.path, place.text);
    item->setData(0, PlaceRole, true);
    if (place.drive)
        item->setIcon(0, QFileIconProvider().icon(QFileIconProvider::Drive));
    insertTopLevelItem(index, item);
    AskForSubFolders(item);
    return item;
}

void CShellView::SetUpFolderItem(QTreeWidgetItem *item, const QString &path, const QString &text)
{
    item->setText(0, text);
    item->setData(0, PathRole, path);
    item->setIcon(0, FolderIcon());
    // A plus sign before the level is read; it goes when the folder turns out to hold none.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void CShellView::AskForSubFolders(QTreeWidgetItem *item)
{
    const QString path = ItemPath(item);
    QList<QPersistentModelIndex> &waiting = m_waitingItems[path];
    waiting.append(QPersistentModelIndex(indexFromItem(item)));
    if (waiting.size() > 1)
        return;
    m_askQueue.append(path);
    StartAsking();
}

void CShellView::StartAsking()
{
    while (m_batchesAsked < kAskingThreads && !m_askQueue.isEmpty()) {
        const QStringList batch = m_askQueue.mid(0, kAskingBatch);
        m_askQueue.remove(0, batch.size());
        ++m_batchesAsked;
        m_asking.start([this, batch] {
            QList<std::pair<QString, bool>> answers;
            for (const QString &path : batch) {
                if (m_stopAsking)
                    return;
                answers.append({path, HasSubFolders(path)});
            }
            QMetaObject::invokeMethod(
                this,
                [this, answers] {
                    --m_batchesAsked;
                    TakeAnswers(answers);
                    StartAsking();
                },
                Qt::QueuedConnection);
        });
    }
}

void CShellView::TakeAnswers(const QList<std::pair<QString, bool>> &answers)
{
    for (const auto &[path, hasSubFolders] : answers) {
        for (const QPersistentModelIndex &index : m_waitingItems.take(path)) {
            QTreeWidgetItem *item = index.isValid() ? itemFromIndex(index) : nullptr;
            // A level read meanwhile knows better.
            if (!item || IsExpandedOnce(item) || item->childCount() > 0)
                continue;
            item->setChildIndicatorPolicy(hasSubFolders
                    ? QTreeWidgetItem::ShowIndicator
                    : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        }
    }
}

void CShellView::AddChildren(QTreeWidgetItem *item, const QStringList &names)
{
    item->setData(0, ExpandedOnceRole, true);
    item->setData(0, ReadingRole, QVariant());
    const QString folder = ItemPath(item);
    // Added in one step: a level of hundreds of folders lays the tree out once.
    QList<QTreeWidgetItem *> children;
    children.reserve(names.size());
    for (const QString &name : names) {
        auto *child = new QTreeWidgetItem;
        SetUpFolderItem(child, JoinFolder(folder, name), name);
        children.append(child);
    }
    item->addChildren(children);
    for (QTreeWidgetItem *child : std::as_const(children))
        AskForSubFolders(child);
    if (names.isEmpty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void CShellView::ReadChildren(QTreeWidgetItem *item)
{
    if (!item || IsExpandedOnce(item) || item->data(0, ReadingRole).toBool())
        return;
    item->setData(0, ReadingRole, true);
    auto read = std::make_shared<LevelRead>();
    m_levelReads.insert(read.get(), QPersistentModelIndex(indexFromItem(item)));
    m_reading.start([this, read, folder = ItemPath(item)] {
        QStringList names = ListSubFolders(folder);
        {
            const std::lock_guard lock(read->mutex);
            read->names = std::move(names);
            read->done = true;
        }
        read->finished.notify_all();
        QMetaObject::invokeMethod(
            this, [this, read] { TakeChildren(*read); }, Qt::QueuedConnection);
    });
    std::unique_lock lock(read->mutex);
    if (read->finished.wait_for(
            lock, std::chrono::milliseconds(kLevelGraceMs), [&read] { return read->done; })) {
        lock.unlock();
        TakeChildren(*read);
    }
}

void CShellView::TakeChildren(LevelRead &read)
{
    const auto found = m_levelReads.constFind(&read);
    if (found == m_levelReads.cend())
        return; // taken when it came within the grace
    const QPersistentModelIndex index = *found;
    m_levelReads.erase(found);
    QTreeWidgetItem *item = index.isValid() ? itemFromIndex(index) : nullptr;
    // Gone, or read meanwhile by a walk to a path below it.
    if (!item || IsExpandedOnce(item))
        return;
    QStringList names;
    {
        const std::lock_guard lock(read.mutex);
        names = read.names;
    }
    AddChildren(item, names);
}

void CShellView::FillRoot()
{
    clear();
    // The user's own folders and the removable drives first, then the whole file system.
    const std::vector<Place> places = CurrentPlaces(m_mountWatch->Mounts());
    for (size_t i = 0; i < places.size(); ++i)
        InsertPlace(int(i), places[i]);
    QTreeWidgetItem *root = InsertFolder(nullptr, QStringLiteral("/"), QStringLiteral("/"));
    ReadChildren(root);
    root->setExpanded(true);
    SelectItem(root);
}

void CShellView::RefreshPlaces()
{
    const std::vector<Place> places = CurrentPlaces(m_mountWatch->Mounts());
    auto isPlace
        = [](const QTreeWidgetItem *item) { return item && item->data(0, PlaceRole).toBool(); };
    auto wanted = [&places](const QTreeWidgetItem *item) {
        return std::any_of(places.begin(), places.end(),
            [item](const Place &place) { return place.path == ItemPath(item); });
    };
    // The selection inside a drive that went moves to the root, which is listed instead.
    QTreeWidgetItem *top = currentItem();
    while (top && top->parent())
        top = top->parent();
    if (isPlace(top) && !wanted(top) && RootItem())
        SelectItem(RootItem());
    for (int i = topLevelItemCount() - 1; i >= 0; --i) {
        if (isPlace(topLevelItem(i)) && !wanted(topLevelItem(i)))
            delete takeTopLevelItem(i);
    }
    // The places stay in the order the rule gives them; those already there keep their items.
    for (size_t i = 0; i < places.size(); ++i) {
        const Place &place = places[i];
        const int at = int(i);
        QTreeWidgetItem *item = topLevelItem(at);
        if (isPlace(item) && ItemPath(item) == place.path) {
            item->setText(0, place.text);
            continue;
        }
        int found = -1;
        for (int j = at + 1; j < topLevelItemCount() && found < 0; ++j) {
            if (isPlace(topLevelItem(j)) && ItemPath(topLevelItem(j)) == place.path)
                found = j;
        }
        if (found < 0) {
            InsertPlace(at, place);
            continue;
        }
        // Moved (a label changed the order): taken out and put back, the selection kept.
        const bool selected = currentItem() == topLevelItem(found);
        const QSignalBlocker quiet(this);
        QTreeWidgetItem *moved = takeTopLevelItem(found);
        moved->setText(0, place.text);
        insertTopLevelItem(at, moved);
        if (selected)
            setCurrentItem(moved);
    }
}

QTreeWidgetItem *CShellView::RootItem() const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = topLevelItem(i);
        if (!item->data(0, PlaceRole).toBool() && ItemPath(item) == QLatin1String("/"))
            return item;
    }
    return nullptr;
}

void CShellView::OnItemExpanding(QTreeWidgetItem *item)
{
    ReadChildren(item);
    CTovimeraApp *app = theApp();
    if (app && app->m_pFileView && app->m_pFileView->m_thumbnailMode)
        app->m_pFileView->AttachThumbnailList();
}

void CShellView::OnSelChanged(QTreeWidgetItem *current)
{
    // A walk has read the levels it selects, and only the folder it ends in is announced.
    if (!current || m_bWalking)
        return;
    // The user's choice: a walk still reading would take the selection away from it.
    m_walk.reset();
    ReadChildren(current);
    Announce(current);
}

void CShellView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        static_cast<MeasuredOnceDelegate *>(itemDelegate())->Forget();
    QTreeWidget::changeEvent(event);
}

void CShellView::mousePressEvent(QMouseEvent *event)
{
    QTreeWidgetItem *before = currentItem();
    QTreeWidget::mousePressEvent(event);
    // A click on the folder already selected changes no selection; it lists the folder again.
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && before && currentItem() == before
        && itemAt(at) == before && visualItemRect(before).contains(at))
        Announce(before);
}

void CShellView::Announce(QTreeWidgetItem *item)
{
    const QString path = ItemPath(item);
    if (path.isEmpty())
        return;
    CTovimeraApp *app = theApp();
    if (app) {
        app->m_strCurrentDir = path;
        if (app->m_pFileView)
            app->m_pFileView->OnUpdate(this, &path);
        if (app->m_pPathView)
            app->m_pPathView->OnUpdate(this, &path);
    }
    Q_EMIT CurrentFolderChanged(path);
}

void CShellView::SelectItem(QTreeWidgetItem *item)
{
    scrollToItem(item);
    // Up and down only: scrolled sideways, every name would be cut on the left. Once the tree has
    // laid out its new rows.
    QTimer::singleShot(0, this, [this] { horizontalScrollBar()->setValue(0); });
    if (currentItem() == item)
        return;
    setCurrentItem(item);
}

bool CShellView::SelectFolder(const QString &path)
{
    bool found = true;
    StartWalk(path, &found);
    return found;
}

void CShellView::StartWalk(const QString &path, bool *found)
{
    auto walk = std::make_shared<WalkRead>();
    walk->path = path;
    // Down the levels the tree has read already; the reads start at the first it has not.
    QStringList names;
    QTreeWidgetItem *item = SplitFolderPath(path, names) ? RootItem() : nullptr;
    qsizetype at = 0;
    while (item && IsExpandedOnce(item)) {
        QStringList texts;
        for (int i = 0; i < item->childCount(); ++i)
            texts << item->child(i)->text(0);
        const int match = at < names.size() ? MatchFolderName(texts, names.at(at)) : -1;
        item = match < 0 ? nullptr : item->child(match);
        ++at;
    }
    if (item) {
        walk->start = ItemPath(item);
        walk->rest = names.mid(at);
    }
    m_walk = walk;
    m_reading.start([this, walk] {
        walk->Read();
        QMetaObject::invokeMethod(
            this,
            [this, walk] {
                // Not taken within the grace, nor replaced by another walk or a click.
                if (m_walk != walk)
                    return;
                m_walk.reset();
                bool ignored = true;
                FinishWalk(*walk, &ignored);
            },
            Qt::QueuedConnection);
    });
    std::unique_lock lock(walk->mutex);
    if (!walk->finished.wait_for(
            lock, std::chrono::milliseconds(kWalkGraceMs), [&walk] { return walk->done; }))
        return;
    lock.unlock();
    m_walk.reset();
    FinishWalk(*walk, found);
}

void CShellView::FinishWalk(WalkRead &walk, bool *found)
{
    *found = walk.exists;
    if (!walk.exists) {
        AfxMessageBox(
            walk.path, MessageButtons::Ok, MessageIcon::Error, QStringLiteral("Folder not found"));
        return;
    }
    QStringList names;
    // A path that does not start at the root matches no drive: nothing is selected.
    QTreeWidgetItem *root = SplitFolderPath(walk.path, names) ? RootItem() : nullptr;
    if (!root)
        return;
    // The levels read go into the tree first; one the tree read meanwhile keeps its items.
    std::vector<QTreeWidgetItem *> chain {root};
    for (qsizetype at = 0;; ++at) {
        QTreeWidgetItem *item = chain.back();
        if (!IsExpandedOnce(item)) {
            const auto level = walk.levels.constFind(ItemPath(item));
            // The tree changed under the reads (a level read on its own, another case): the
            // walk reads again from where the tree is now.
            if (level == walk.levels.cend()) {
                StartWalk(walk.path, found);
                return;
            }
            AddChildren(item, *level);
        }
        if (at == names.size())
            break;
        QStringList texts;
        for (int i = 0; i < item->childCount(); ++i)
            texts << item->child(i)->text(0);
        const int match = MatchFolderName(texts, names.at(at));
        if (match < 0)
            break;
        chain.push_back(item->child(match));
    }
    // The levels on the way are selected one after the other, but only the folder the walk
    // ends in is announced: listing every ancestor would read each of them in full.
    m_bWalking = true;
    for (QTreeWidgetItem *item : chain)
        SelectItem(item);
    m_bWalking = false;
    // Also when the walk ends where it started: the folder shown is read again.
    Announce(currentItem());
}
