#pragma once

// Stand-in for the pane whose own code is not in the program yet: the key-frame strip
// (CFrameView); the file list (browser/fileview.h), the viewer (viewer/player.h) and the video
// position strip (timeline/dummy.h) are the real ones. Each is the smallest widget that lets the main
// frame build its splitters and that answers the few questions the frame, the folder tree, the
// tool-tips and the status bar ask. The real panes replace these classes (and this file) with the same members.

#include "browser/fileview.h"
#include "timeline/dummy.h"
#include "viewer/player.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class CFrameView : public QWidget
{
    Q_OBJECT

public:
    explicit CFrameView(QWidget *parent = nullptr);
    ~CFrameView() override;

    int GetSelectedCount() const;
    int HitTest(const QPoint &point) const;
    // The frames of the items in list order, the cover frame, scrolling an item into view.
    std::vector<std::int64_t> KeyFrameNumbers() const { return {}; }
    int m_nCoverFrame = -1;
    bool EnsureVisible(int) { return false; }
    // The key frames of the video being opened or closed.
    void OpenKeyFrames() { }
    void CloseKeyFrames() { }
};
