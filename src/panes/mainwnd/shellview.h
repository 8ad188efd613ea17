#pragma once

#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QThreadPool>
#include <QTreeWidget>

#include <atomic>
#include <memory>
#include <utility>

class CMountWatch;
struct Place;

// The folder tree: the user's home, pictures and videos folders and the removable drives at the
// top (kept up to date as drives come and go), then "/", folders only, each level filled from the
// file system the first time it is opened or selected. Selecting a folder makes it the current
// folder and announces it to the file list and the path box.
class CShellView : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CShellView(QWidget *parent = nullptr);
    ~CShellView() override;

    // Fills the top level and selects the first root item.
    void FillRoot();
    // Brings the places at the top up to date with the mounts: a drive that went leaves, a new
    // one joins in its place; the others keep their items, their folders read and the selection.
    void RefreshPlaces();
    // Selects the folder of a path one level at a time, the levels on the way read on the
    // reading thread: a local disk has answered within a short grace and the folder is selected
    // on return; a slow mount's answer comes through the event loop (a later walk replaces it).
    // False (after the "Folder not found" message) when the path is known by then not to exist;
    // found so later, the message comes then.
    bool SelectFolder(const QString &path);

    // The item of the file system's root "/", below the places.
    QTreeWidgetItem *RootItem() const;
    // The folder an item stands for.
    static QString ItemPath(const QTreeWidgetItem *item);
    // Whether an item's children have been read.
    static bool IsExpandedOnce(const QTreeWidgetItem *item);

    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

Q_SIGNALS:
    // After the file list and the path box were told of a selected folder.
    void CurrentFolderChanged(const QString &path);

private:
    QTreeWidgetItem *InsertFolder(
        QTreeWidgetItem *parent, const QString &path, const QString &text);
    QTreeWidgetItem *InsertPlace(int index, const Place &place);
    static void SetUpFolderItem(QTreeWidgetItem *item, const QString &path, const QString &text);
    // Whether a folder holds sub-folders is found on a thread of the tree's own: on a slow or
    // network mount each look costs a round trip, and a level can hold hundreds of folders.
    void AskForSubFolders(QTreeWidgetItem *item);
    void StartAsking();
    void TakeAnswers(const QList<std::pair<QString, bool>> &answers);
    struct LevelRead;
    struct WalkRead;
    // Reads the level on the reading thread: at once on a local disk, later on a slow mount.
    void ReadChildren(QTreeWidgetItem *item);
    void TakeChildren(LevelRead &read);
    void AddChildren(QTreeWidgetItem *item, const QStringList &names);
    // Starts the reads a walk to the path needs and, when they are done within the grace,
    // finishes it; found becomes false when the path is known not to exist.
    void StartWalk(const QString &path, bool *found);
    // Puts the levels read into the tree and selects the folder (or gives the message); reads
    // again from where the tree is when it changed meanwhile.
    void FinishWalk(WalkRead &walk, bool *found);
    void OnItemExpanding(QTreeWidgetItem *item);
    void OnSelChanged(QTreeWidgetItem *current);
    // The folder of the item becomes the current folder; the file list and the path box hear.
    void Announce(QTreeWidgetItem *item);
    void SelectItem(QTreeWidgetItem *item);

    bool m_bWalking = false;
    // The walk whose reads are under way; an earlier one still reading is dropped when it ends.
    std::shared_ptr<WalkRead> m_walk;
    CMountWatch *m_mountWatch = nullptr;
    QThreadPool m_asking;
    QThreadPool m_reading;
    // The items whose level is being read, by their read.
    QHash<const LevelRead *, QPersistentModelIndex> m_levelReads;
    std::atomic<bool> m_stopAsking {false};
    int m_batchesAsked = 0;
    QStringList m_askQueue;
    // The items waiting for the answer on their folder (a place and its twin under "/" share one).
    QHash<QString, QList<QPersistentModelIndex>> m_waitingItems;
};
