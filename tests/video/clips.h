#pragma once

#include "video/testvideo.h"

#include <QString>

#include <vector>

// The clips of the player tests, written once per test program into a shared folder.
struct Clip
{
    const char *name;
    TestVideoSpec spec;
    int parts = 1; // more: written in parts joined by ffmpeg's concat
};

// Every container and encoder the tests cover (the ffmpeg ones only when ffmpeg is installed).
const std::vector<Clip> &PlayerClips();
// 80-second ffmpeg clips (MPG, DAT, MPEG-4 AVI) of streams that stamp few pictures, and an
// MPEG-2 one joined from three parts.
const std::vector<Clip> &LongPlayerClips();
// The path of a clip, written on first use; empty when it cannot be written here.
QString ClipPath(const Clip &clip);
// A clip by name from PlayerClips or the extra ones below.
QString ClipPath(const char *name);
// The shared folder.
QString ClipFolder();
// "wide.mov" (640 × 360, 10 frames) remuxed by ffmpeg with its "rotate" tag of degrees (90,
// 180 or 270), as phones write it; empty when ffmpeg cannot write it.
QString QuarterTurnedClipPath(int degrees);
