// videopane_bench open <video> [<warm-up video>]
//     Opens the video in the viewer pane and prints the seconds from the call to the first paint
//     of the pane that shows a video frame. With a warm-up video, that one is opened and closed
//     first, as in a running program whose GStreamer is already started.
#include "panes/viewer/player.h"
#include "video/testvideo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <cstdio>

namespace {

// Notes the first paint of the pane that has a frame to show.
class FirstPaint : public QObject
{
public:
    FirstPaint(CPlayer *player, QElapsedTimer *clock)
        : m_player(player)
        , m_clock(clock)
    { }
    double seconds = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_player && event->type() == QEvent::Paint && seconds < 0
            && !m_player->VideoFrame().isNull())
            seconds = m_clock->nsecsElapsed() / 1e9;
        return false;
    }

private:
    CPlayer *m_player;
    QElapsedTimer *m_clock;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || args[1] != QStringLiteral("open")) {
        std::fprintf(stderr, "usage: videopane_bench open <video> [<warm-up video>]\n");
        return 2;
    }
    CPlayer player;
    player.resize(800, 600);
    player.show();
    app.processEvents();
    if (args.size() > 3) {
        // Opened whole (its index, then its first frame) before it is closed.
        player.LoadVideo(args[3]);
        QElapsedTimer warming;
        warming.start();
        while (!player.PendingVideo().isEmpty() && warming.elapsed() < 60000)
            app.processEvents(QEventLoop::AllEvents, 5);
        player.CloseVideo(false);
        app.processEvents();
    }
    QElapsedTimer clock;
    FirstPaint watch(&player, &clock);
    player.installEventFilter(&watch);
    clock.start();
    player.LoadVideo(args[2]);
    while (watch.seconds < 0 && clock.elapsed() < 20000)
        app.processEvents(QEventLoop::AllEvents, 5);
    if (watch.seconds < 0 || !player.IsVideo())
        return 1;
    QImage frame;
    const int shown = player.CaptureCurrentFrame(frame) ? ReadFrameCode(frame) : -1;
    std::printf("%.3f %d\n", watch.seconds, shown);
    player.CloseVideo(false);
    return 0;
}
