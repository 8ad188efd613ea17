#pragma once

#include <functional>

class QObject;

// Runs onSignal on the event loop when the process is asked to end (SIGTERM from a session
// ending, SIGINT and SIGHUP from a terminal), so that the program ends through its usual path
// and keeps its settings. Only the first call installs anything; context owns the listener.
void QuitOnTerminationSignals(QObject *context, std::function<void()> onSignal);
