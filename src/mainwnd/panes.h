#pragma once

// Stand-ins for the panes whose own code is not in the program yet: the viewer (CPlayer), the
// key-frame strip (CFrameView) and the video position strip (CDummy); the file list is the real
// one (browser/fileview.h). Each is the smallest widget that lets the main frame build its
// splitters and that answers the few questions the frame, the folder tree, the tool-tips and the
// status bar ask. The real panes replace these classes (and this file) with the same members.

#include "browser/fileview.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

class CPlayer : public QWidget
{
    Q_OBJECT

public:
    explicit CPlayer(QWidget *parent = nullptr);
    ~CPlayer() override;

    enum Mode { ModeImage = 1, ModeVideo = 2, ModeEmpty = 3 };
    bool IsImage() const { return m_nMode == ModeImage; }
    bool IsVideo() const { return m_nMode == ModeVideo; }
    bool IsEmpty() const { return m_nMode == ModeEmpty; }

    // Asks whether a modified image is saved; answers No when nothing is modified.
    int AskSaveChanges();
    // Closes the loaded video; keepBars says another video follows.
    void CloseVideo(bool keepBars);
    // Closes the shown image.
    void CloseImage();
    // Volume and rate slider positions, 0 to 6.
    void SetVolumeStep(int step) { m_nVolumeStep = step; }
    void SetRateStep(int step) { m_nRateStep = step; }

    int m_nVolumeStep = 3;
    int m_nRateStep = 3;

    int m_nMode = ModeEmpty;
    bool m_bModified = false;
    bool m_bFullWindow = false;
    bool m_bFullScreen = false;
    bool m_bSlideShowSuspended = false;
};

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
