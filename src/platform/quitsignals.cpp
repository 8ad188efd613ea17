/*
 * Turns termination signals into a call on the Qt event loop with a socket pair. The signal
 * handler only writes one byte into one end. A QSocketNotifier watches the other end, and its slot
 * drains the byte and then runs the callback. On platforms other than Unix, the function does
 * nothing.
 */
#include "platform/quitsignals.h"

#include <QObject>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    // Only what is safe in a signal handler: one byte for the event loop to read.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

} // namespace

void QuitOnTerminationSignals(QObject *context, std::function<void()> onSignal)
{
    // An open socket pair marks an earlier successful call, so any later call returns at once.
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
        [onSignal = std::move(onSignal)] {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[1], &byte, 1);
            onSignal();
        });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

#else

void QuitOnTerminationSignals(QObject *, std::function<void()>) { }

#endif
