#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

class CFrameView;
class CPlayer;

// The video position strip under the key-frame strip: a black band with a yellow tick at every
// key frame, a cyan tick at the cover frame and a green position line. Clicking or dragging
// seeks the video; each refresh writes the position pane and handles the end of the video.
// (Formerly CDummy.)
class CPositionStrip : public QWidget
{
    Q_OBJECT

public:
    explicit CPositionStrip(QWidget *parent = nullptr);
    ~CPositionStrip() override;

    // Moves the position line (repainting only the old and the new line), rewrites the
    // position pane and handles the end of the video; nothing while no video is loaded.
    void UpdatePosition();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void SeekTo(int x);
    // The area the position line at x covers (the pen is 3 pixels wide).
    QRect LineRect(int x) const;

    bool m_bDragging = false;
};

// The frames of the key-frame strip's items in list order.
std::vector<std::int64_t> StripKeyFrames(const CFrameView *strip);
