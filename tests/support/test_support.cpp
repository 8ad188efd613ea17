/*
 * Small helpers for test bodies. TempFolder writes files into its own temporary folder, and
 * ReadAll reads a file back. ScopedEnvironment sets a variable and restores its earlier state when
 * destroyed. UnprivilegedScope switches a root process's effective group, then its effective user,
 * to 65534 for its lifetime.
 */
#include "support/test_support.h"

#include "support/environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

TempFolder::TempFolder() = default;

QString TempFolder::write(const QString &name, const QByteArray &bytes) const
{
    const QString path = file(name);
    // Parent folders are made first, so a name such as sub/a.txt works.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    // A file that cannot be opened is left unwritten, but its path is still returned.
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes);
    return path;
}

QByteArray ReadAll(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

// Whether the variable was set is kept apart from its value, so a variable that was set to empty
// comes back set, not unset.
ScopedEnvironment::ScopedEnvironment(const char *name, const QByteArray &value)
    : m_name(name)
    , m_old(qgetenv(name))
    , m_had(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

namespace {
constexpr uid_t kNobody = 65534;
}

UnprivilegedScope::UnprivilegedScope(const QString &reachable)
{
    if (::geteuid() != 0)
        return;
    QFile::setPermissions(reachable,
        QFile::permissions(reachable) | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // Group first: once the user is dropped it may no longer change its group.
    m_dropped = ::setegid(kNobody) == 0;
    if (m_dropped && ::seteuid(kNobody) != 0)
        ADD_FAILURE() << "cannot act as an unprivileged user";
}

UnprivilegedScope::~UnprivilegedScope()
{
    if (!m_dropped)
        return;
    // The real user is still root, so both come back.
    if (::seteuid(0) != 0 || ::setegid(0) != 0)
        ADD_FAILURE() << "cannot act as root again";
}
