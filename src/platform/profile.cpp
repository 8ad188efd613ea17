/*
 * Keeps integer and string options under "section/key" names in one QSettings store, either the
 * platform's native user settings or a given INI file. Reads give the caller's default when a
 * value is absent or unusable as the requested kind. Writes report the store's status right after
 * setting the value.
 */
#include "platform/profile.h"

#include <QSettings>

namespace {

QString keyOf(const QString &section, const QString &key)
{
    // QSettings reads '/' as a group separator, so the section becomes an INI group and the key a
    // value inside it.
    return section + QLatin1Char('/') + key;
}

} // namespace

ProfileStore::ProfileStore()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
        QStringLiteral("Tovimera"), QStringLiteral("Tovimera")))
{ }

ProfileStore::ProfileStore(const QString &iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{ }

ProfileStore::~ProfileStore() = default;

int ProfileStore::GetProfileInt(const QString &section, const QString &key, int defaultValue) const
{
    const QVariant value = m_settings->value(keyOf(section, key));
    if (!value.isValid())
        return defaultValue;
    // Registry double words: anything else in the file is treated as missing.
    bool ok = false;
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    // The range runs from the lowest signed to the highest unsigned 32-bit value, so both signed
    // and unsigned double words are accepted.
    if (!ok || number < -2147483648LL || number > 4294967295LL)
        return defaultValue;
    // Values past INT_MAX wrap through quint32: "4294967295" becomes 0xFFFFFFFF and is returned as
    // -1.
    return static_cast<int>(static_cast<quint32>(number));
}

QString ProfileStore::GetProfileString(
    const QString &section, const QString &key, const QString &defaultValue) const
{
    const QVariant value = m_settings->value(keyOf(section, key));
    if (!value.isValid())
        return defaultValue;
    // A stored value that cannot become a string falls back to the default, just as a missing one
    // does.
    if (value.canConvert<QString>())
        return value.toString();
    return defaultValue;
}

bool ProfileStore::WriteProfileInt(const QString &section, const QString &key, int value)
{
    m_settings->setValue(keyOf(section, key), value);
    // setValue may not reach the file until a later sync, so this status can reflect an earlier
    // access or sync error.
    return m_settings->status() == QSettings::NoError;
}

bool ProfileStore::WriteProfileString(
    const QString &section, const QString &key, const QString &value)
{
    m_settings->setValue(keyOf(section, key), value);
    return m_settings->status() == QSettings::NoError;
}

bool ProfileStore::Contains(const QString &section, const QString &key) const
{
    return m_settings->contains(keyOf(section, key));
}

void ProfileStore::Sync()
{
    m_settings->sync();
}

QString ProfileStore::FileName() const
{
    return m_settings->fileName();
}
