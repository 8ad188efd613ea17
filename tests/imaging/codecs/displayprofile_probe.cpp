// Prints the display profile the program would use, as the program starts: a Qt application on
// whatever platform the environment names.
#include "platform/displayprofile.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QByteArray profile = ReadDisplayProfile();
    std::fwrite(profile.constData(), 1, std::size_t(profile.size()), stdout);
    return 0;
}
