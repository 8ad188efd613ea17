#pragma once

#include <QImage>
#include <QString>

// The small picture a camera keeps in a JPEG's EXIF data (160 × 120 as a rule), turned upright
// by the picture's orientation and cut to the picture's own proportions (cameras fill a
// 4:3 thumbnail of a 3:2 picture with black bands), with the size of the picture itself,
// upright. Null picture when the file holds none or it cannot be read.
struct ExifThumbnail
{
    QImage picture;
    int width = 0; // the main picture's size, upright
    int height = 0;
};

// Reads only the file's first segments (a bounded amount, whatever the file's size).
ExifThumbnail ReadExifThumbnail(const QString &path);

// Whether the thumbnail fills an area of the given size without being enlarged.
bool ExifThumbnailCovers(const QImage &picture, int areaWidth, int areaHeight);
