#pragma once

#include "base/application.h"
#include "base/settings.h"
#include "support/test_support.h"

#include <QColor>
#include <QString>

#include <ostream>

// Readable strings in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

class CFileView;

// Writes a picture of one colour (format by the name's extension, as Qt writes it).
QString WritePicture(const QString &path, int width, int height, const QColor &color);

// The application state a file list needs: settings with a cache folder of its own.
class BrowserState
{
public:
    BrowserState();
    ~BrowserState();

    Settings settings;
    CApplicationState state;
    TempFolder cache;
};

// Runs the thumbnail run to its end, ticking as the timer would.
void FinishThumbnails(CFileView &view, CApplicationState &state, int maxTicks = 100000);
// Lists a folder as the folder tree's selection does.
void ShowFolder(CFileView &view, CApplicationState &state, const QString &folder);
