#pragma once

// A private desktop session for one test: its own D-Bus session bus, the desktop named GNOME,
// and the settings kept by dconf in folders of the test, so gsettings reads and writes there
// and never touches the machine's own session.

#include "support/test_support.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <map>

class GnomeSettingsSession
{
public:
    GnomeSettingsSession();
    ~GnomeSettingsSession();
    GnomeSettingsSession(const GnomeSettingsSession &) = delete;
    GnomeSettingsSession &operator=(const GnomeSettingsSession &) = delete;

    // The bus is up and answering.
    bool isRunning() const { return !m_address.isEmpty(); }
    // `gsettings get schema key`, as printed ("'file:///…'"), trimmed.
    QString get(const QString &schema, const QString &key) const;

private:
    void setEnvironment(const char *name, const QByteArray &value);

    TempFolder m_folder;
    QProcess m_daemon;
    QString m_address;
    std::map<QByteArray, std::pair<bool, QByteArray>> m_saved; // name → (was set, value)
};
