#pragma once

// Data the benchmarks generate once and keep between runs.

#include <QImage>
#include <QString>

// The folder the benchmarks keep their files in: $TOVIMERA_BENCH_DATA, or /tmp/tovimera-bench.
QString DataRoot();

// A photograph-like picture: smooth gradients with noise, so that the decoder has real work.
QImage Photo(int width, int height, int seed);
