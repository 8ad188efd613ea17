#pragma once

// Phone and camera pictures made at test time: HEIC and AVIF by the distribution's heif-enc or
// by libheif's encoder (for what heif-enc cannot write: a turn of the picture, a thumbnail of
// our own), and DNG files written through libtiff.

#include "support/test_support.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

// Runs a program to its end; its exit status, -1 when it could not start or took over 60 s.
int RunTool(const QString &program, const QStringList &arguments);

// heif-enc on a PNG of `picture`: a .heic, or an .avif (4:2:2, which this distribution's AOM
// encoder accepts). `thumbnail` > 0 adds a thumbnail of that many pixels at most.
QString HeifEnc(
    const TempFolder &folder, const QString &name, const QImage &picture, int thumbnail = 0);
// heif-convert's picture of the file; null when it failed.
QImage HeifConvert(const QString &path);

// A HEIC through libheif's encoder: `stored` with the orientation (1 … 8) its transform boxes
// state, and, when not null, `thumbnail` stored the same way as its thumbnail.
QString EncodeHeic(const TempFolder &folder, const QString &name, const QImage &stored,
    int orientation, const QImage &thumbnail = QImage());

// The raw data of a DNG: a Bayer mosaic (RGGB, 16 bits) sampled from a picture.
struct DngFixture
{
    QImage rawPicture; // as stored by the sensor, before any orientation
    QImage preview; // as stored, 8-bit RGB; none when null
    int orientation = 1;
    bool previewInSubIfd = false; // the preview in IFD0 (false) or a second SubIFD (true)
};
QString WriteDng(const TempFolder &folder, const QString &name, const DngFixture &dng);

// dcraw_emu's development of a raw file with the camera's white balance; null when it failed.
QImage DcrawEmu(const QString &path);
