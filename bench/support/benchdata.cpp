/*
 * Gives the benchmarks a data folder, created on demand, and a seeded photograph-like test
 * picture.
 */
#include "benchdata.h"

#include <QDir>
#include <QRandomGenerator>

#include <cmath>

QString DataRoot()
{
    const QString root
        = qEnvironmentVariable("TOVIMERA_BENCH_DATA", QStringLiteral("/tmp/tovimera-bench"));
    QDir().mkpath(root);
    return root;
}

QImage Photo(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed repeats the same noise, so files kept between runs match a freshly made
    // picture.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = int(random.bounded(24));
            // Noise of 0..23 added to a 0..255 ramp can pass 255, and the mask wraps it: 250 + 10
            // gives 4.
            const int r = (x * 255 / width + noise) & 0xFF;
            const int g = (y * 255 / height + noise) & 0xFF;
            // The sine keeps blue within 27..227, so the mask never changes it.
            const int b = int(127 + 100 * std::sin((x + y) * 0.01)) & 0xFF;
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}
