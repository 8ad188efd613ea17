#pragma once

// Stand-ins for the panes whose own code is not in the program yet: the key-frame strip
// (CFrameView) and the video position strip (CDummy); the file list (browser/fileview.h) and the
// viewer (viewer/player.h) are the real ones. Each is the smallest widget that lets the main
// frame build its splitters and that answers the few questions the frame, the folder tree, the
// tool-tips and the status bar ask. The real panes replace these classes (and this file) with the same members.

#include "browser/fileview.h"
#include "viewer/player.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

class CFrameView : public QWidget
{
    Q_OBJECT

public:
    explicit CFrameView(QWidget *parent = nullptr);
    ~CFrameView() override;

    int GetSelectedCount() const;
    int HitTest(const QPoint &point) const;
};

class CDummy : public QWidget
{
    Q_OBJECT

public:
    explicit CDummy(QWidget *parent = nullptr);
    ~CDummy() override;

    // Rewrites the position pane; nothing while no video is loaded.
    void UpdatePosition();

protected:
    void paintEvent(QPaintEvent *event) override;
};
