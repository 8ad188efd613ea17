// Writes the desktop entry from its template, with the MIME types of the media table, so that a
// file manager offers the program for exactly the files it lists.
// tovimera_desktop_entry <template> <entry>

#include "base/mediakind.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <template> <entry>\n", argv[0]);
        return 2;
    }
    QFile in(QFile::decodeName(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QByteArray text = in.readAll();
    const QByteArray types = MediaMimeTypes().join(QLatin1Char(';')).toLatin1() + ';';
    if (!text.contains("@MIME_TYPES@")) {
        std::fprintf(stderr, "%s has no @MIME_TYPES@\n", argv[1]);
        return 1;
    }
    text.replace("@MIME_TYPES@", types);
    QSaveFile out(QFile::decodeName(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
