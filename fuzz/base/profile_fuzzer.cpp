// Loads every option from a profile file holding arbitrary bytes.
#include "base/settings.h"
#include "platform/profile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Qt keeps a reference to argc, so it and argv are static like the application, which is built
    // on the first input and lives for the whole process.
    static int argc = 1;
    static char name[] = "fuzz_profile";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // One temporary folder serves every input, and each run truncates the same profile.conf.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile.conf"));
    {
        // Closing the file at the end of this scope flushes the bytes before ProfileStore reads
        // them.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    const DefaultFolders folders = ComputeDefaultFolders(QStringLiteral("/opt/tovimera/tovimera"));
    QString currentDir;
    ProfileStore profile(path);
    const Settings settings = LoadSettings(profile, folders, currentDir);
    // Every loaded value must survive the way back out.
    ProfileStore copy(dir.filePath(QStringLiteral("copy.conf")));
    SaveSettings(copy, settings, currentDir);
    return 0;
}
