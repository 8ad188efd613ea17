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
#include <QTimer>

#include <algorithm>

namespace {

enum ItemRole { PathRole = Qt::UserRole, ExpandedOnceRole, PlaceRole };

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

} // namespace

CShellView::CShellView(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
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
}

CShellView::~CShellView()
{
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
    return item;
}

void CShellView::SetUpFolderItem(QTreeWidgetItem *item, const QString &path, const QString &text)
{
    item->setText(0, text);
    item->setData(0, PathRole, path);
    item->setIcon(0, FolderIcon());
    // A plus sign before the level is read, only where sub-folders exist.
    item->setChildIndicatorPolicy(HasSubFolders(path)
            ? QTreeWidgetItem::ShowIndicator
            : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void CShellView::FillChildren(QTreeWidgetItem *item)
{
    if (!item)
        return;
    item->setData(0, ExpandedOnceRole, true);
    const QString folder = ItemPath(item);
    // An unreadable folder simply gets no children.
    const QStringList names = ListSubFolders(folder);
    for (const QString &name : names)
        InsertFolder(item, JoinFolder(folder, name), name);
    if (names.isEmpty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void CShellView::FillRoot()
{
    clear();
    // The user's own folders and the removable drives first, then the whole file system.
    const std::vector<Place> places = CurrentPlaces(m_mountWatch->Mounts());
    for (size_t i = 0; i < places.size(); ++i)
        InsertPlace(int(i), places[i]);
    QTreeWidgetItem *root = InsertFolder(nullptr, QStringLiteral("/"), QStringLiteral("/"));
    FillChildren(root);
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
    if (!IsExpandedOnce(item))
        FillChildren(item);
    CTovimeraApp *app = theApp();
    if (app && app->m_pFileView && app->m_pFileView->m_thumbnailMode)
        app->m_pFileView->AttachThumbnailList();
}

void CShellView::OnSelChanged(QTreeWidgetItem *current)
{
    if (!current)
        return;
    // Filled now, not expanded visibly.
    if (!IsExpandedOnce(current))
        FillChildren(current);
    if (!m_bWalking)
        Announce(current);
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
    if (!FolderPathExists(path)) {
        AfxMessageBox(
            path, MessageButtons::Ok, MessageIcon::Error, QStringLiteral("Folder not found"));
        return false;
    }
    QStringList names;
    // A path that does not start at the root matches no drive: nothing is selected.
    if (!SplitFolderPath(path, names))
        return true;
    QTreeWidgetItem *item = RootItem();
    if (!item)
        return true;
    // The levels on the way are selected (and read) one after the other, but only the folder
    // the walk ends in is announced: listing every ancestor would read each of them in full.
    m_bWalking = true;
    SelectItem(item);
    for (const QString &name : std::as_const(names)) {
        if (!IsExpandedOnce(item))
            FillChildren(item);
        QStringList texts;
        for (int i = 0; i < item->childCount(); ++i)
            texts << item->child(i)->text(0);
        const int match = MatchFolderName(texts, name);
        if (match < 0)
            break;
        item = item->child(match);
        SelectItem(item);
    }
    m_bWalking = false;
    // Also when the walk ends where it started: the folder shown is read again.
    Announce(currentItem());
    return true;
}
