// The viewer in video mode: playback of the loaded video.

#include "viewer/player.h"

#include <QPainter>

// CloseVideo moves the viewer from ModeVideo to ModeEmpty and leaves any other mode as it is.
// ToggleLoop flips m_bLoop, and the volume and rate steps are stored as given, with no range
// check. The position, frame-count and duration queries report zero. CaptureCurrentFrame hands
// back a null image with false, so callers must test the result before using the frame.
void CPlayer::LoadVideo(const QString &) { }

void CPlayer::CloseVideo(bool)
{
    if (m_nMode == ModeVideo)
        m_nMode = ModeEmpty;
}

void CPlayer::PlayPause() { }

void CPlayer::GoToStart() { }

void CPlayer::GoToEnd() { }

void CPlayer::StepFrame(int) { }

void CPlayer::NextKeyFrame() { }

void CPlayer::PreviousKeyFrame() { }

void CPlayer::ToggleLoop()
{
    m_bLoop = !m_bLoop;
}

void CPlayer::ToggleFullScreen() { }

void CPlayer::SeekToFrame(std::int64_t) { }

void CPlayer::SetVolumeStep(int step)
{
    m_nVolumeStep = step;
}

void CPlayer::SetRateStep(int step)
{
    m_nRateStep = step;
}

std::int64_t CPlayer::CurrentPosition() const
{
    return 0;
}

std::int64_t CPlayer::FrameCount() const
{
    return 0;
}

std::int64_t CPlayer::Duration() const
{
    return 0;
}

bool CPlayer::CaptureCurrentFrame(QImage &frame)
{
    frame = QImage();
    return false;
}

void CPlayer::DrawVideoFrame(QPainter &) { }
