#pragma once

#include <QString>

#include <memory>

class QSettings;

// The user's profile: the Linux home of what the program keeps in the registry.
// Integers and strings in section "1" (and other sections such as "Recent File List").
class ProfileStore
{
public:
    // The user's own profile: Tovimera/Tovimera.conf in the configuration folder.
    ProfileStore();
    // A profile kept in the given INI file (tests, tools).
    explicit ProfileStore(const QString &iniPath);
    ~ProfileStore();

    ProfileStore(const ProfileStore &) = delete;
    ProfileStore &operator=(const ProfileStore &) = delete;

    // A value that is missing or not an integer gives the default.
    int GetProfileInt(const QString &section, const QString &key, int defaultValue) const;
    QString GetProfileString(
        const QString &section, const QString &key, const QString &defaultValue) const;
    bool WriteProfileInt(const QString &section, const QString &key, int value);
    bool WriteProfileString(const QString &section, const QString &key, const QString &value);
    bool Contains(const QString &section, const QString &key) const;
    void Sync();

    QString FileName() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

// The section that holds every option and the window placement.
inline constexpr const char *kProfileSection = "1";
