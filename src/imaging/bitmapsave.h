#pragma once

#include <QImage>
#include <QString>

// The two bitmap writers: the bitmap's width × height pixels as a JPEG of quality 75, or as a
// 24-bit BMP. Nonzero when the file was written.
int SaveBitmapAsJpeg(const QImage &bitmap, int width, int height, const QString &path);
int SaveBitmapAsBmp(const QImage &bitmap, int width, int height, const QString &path);
