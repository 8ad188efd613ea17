// Starts a program and prints the seconds until the screen shows the given colour over 1 % of
// a grid of points: the moment a photo of that colour is painted, wherever the program's window
// stands. The screen is read every few milliseconds.
//
//   startwatch <rrggbb> <program> [arguments...]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24
        && std::abs(qBlue(a) - qBlue(b)) <= 24;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool ok = false;
    const QRgb wanted = arguments.size() >= 3 ? arguments.at(1).toUInt(&ok, 16) : 0;
    if (!ok) {
        std::fprintf(stderr, "usage: startwatch <rrggbb> <program> [arguments...]\n");
        return 2;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    auto shown = [&] {
        const QImage grab = screen->grabWindow(0).toImage();
        int near = 0, points = 0;
        for (int y = grab.height() / 40; y < grab.height(); y += grab.height() / 20) {
            for (int x = grab.width() / 40; x < grab.width(); x += grab.width() / 20, ++points)
                near += Near(grab.pixel(x, y), wanted) ? 1 : 0;
        }
        return near * 100 >= points;
    };
    if (shown()) {
        std::fprintf(stderr, "the screen already shows that colour\n");
        return 2;
    }
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    program.start(arguments.at(2), arguments.mid(3));
    if (!program.waitForStarted(5000)) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(arguments.at(2)));
        return 1;
    }
    double seconds = -1;
    // Some viewers hand the file to a process of their own and leave: the screen decides.
    while (clock.elapsed() < 20000) {
        if (shown()) {
            seconds = double(clock.nsecsElapsed()) / 1e9;
            break;
        }
        QThread::msleep(2);
    }
    program.terminate();
    if (!program.waitForFinished(3000)) {
        program.kill();
        program.waitForFinished(3000);
    }
    if (seconds < 0) {
        std::fprintf(stderr, "never painted\n");
        return 1;
    }
    std::printf("%.3f\n", seconds);
    return 0;
}
