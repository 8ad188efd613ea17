/*
 * Builds a throwaway desktop session for one test. The XDG runtime, config and cache folders are
 * pointed into a temporary folder, the dconf settings backend and the GNOME desktop are selected,
 * and a private session dbus-daemon is started with its address exported, so gsettings run from
 * this process or its children works on that session. Every variable changed goes through
 * setEnvironment, which records its earlier state once. The destructor stops the daemon first and
 * then puts each variable back or unsets it. get runs gsettings as a child process and returns
 * what it prints.
 */
#include "desktopsession.h"

#include <QDir>
#include <QFile>

GnomeSettingsSession::GnomeSettingsSession()
{
    const QString runtime = m_folder.file(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // The runtime folder is limited to its owner, as the XDG base directory rules expect of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(m_folder.file(QStringLiteral("config")));
    setEnvironment("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    setEnvironment("XDG_CONFIG_HOME", m_folder.file(QStringLiteral("config")).toLocal8Bit());
    setEnvironment("XDG_CACHE_HOME", m_folder.file(QStringLiteral("cache")).toLocal8Bit());
    setEnvironment("GSETTINGS_BACKEND", "dconf");
    setEnvironment("XDG_CURRENT_DESKTOP", "GNOME");
    setEnvironment("DESKTOP_SESSION", "gnome");

    // The daemon inherits the environment above and hands it to dconf when it starts it.
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000))
        return;
    QByteArray line;
    // With --print-address=1 the daemon writes its address as one line on stdout, so reading stops
    // at the first newline. If 5 s pass with no output, whatever arrived is kept, and an empty
    // result leaves isRunning false.
    while (!line.contains('\n') && m_daemon.waitForReadyRead(5000))
        line += m_daemon.readAllStandardOutput();
    m_address = QString::fromUtf8(line.trimmed());
    if (!m_address.isEmpty())
        setEnvironment("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

GnomeSettingsSession::~GnomeSettingsSession()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }
    // Each name is set back to the value it had before the session, or removed if it was unset
    // then.
    for (const auto &[name, saved] : m_saved) {
        if (saved.first)
            qputenv(name.constData(), saved.second);
        else
            qunsetenv(name.constData());
    }
}

void GnomeSettingsSession::setEnvironment(const char *name, const QByteArray &value)
{
    // Only the first change of a name is recorded, so setting the same variable twice still
    // restores its value from before the session.
    if (m_saved.find(name) == m_saved.end())
        m_saved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
    qputenv(name, value);
}

QString GnomeSettingsSession::get(const QString &schema, const QString &key) const
{
    QProcess gsettings;
    gsettings.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    // If gsettings does not finish within 10 s, the result is an empty string rather than partial
    // output.
    if (!gsettings.waitForFinished(10000))
        return QString();
    return QString::fromUtf8(gsettings.readAllStandardOutput().trimmed());
}
