// Turns every JPEG of a folder a quarter turn where it is, two files at a time, exactly as the
// file list's batch does (RotatePictureFile on two threads). Prints how many were turned.
//   batch_rotate_bench <folder>
#include "imaging/batchfiles.h"

#include <QDir>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: batch_rotate_bench <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QStringList paths;
    for (const QString &name : folder.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    std::atomic_int next {0};
    std::atomic_int done {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int i = next++; i < paths.size(); i = next++)
                done += RotatePictureFile(paths.at(i), 1) == BatchResult::Done;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    std::printf("%d of %lld turned\n", done.load(), static_cast<long long>(paths.size()));
    return done == paths.size() ? 0 : 1;
}
