#include "tools/samples.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// A photograph-like test card: gradients, a disc and fine stripes.
QImage testCard(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width, fy = double(y) / height;
            const int r = int(255 * fx);
            const int g = int(255 * fy);
            const int b = int(127 + 127 * std::sin((fx + fy + seed) * 6.28));
            line[x] = qRgb(r, g, b);
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromHsv((seed * 67) % 360, 200, 230));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(width * 0.6, height * 0.45), width * 0.2, height * 0.25);
    return image;
}

} // namespace

bool WriteImageSamples(const QString &folder)
{
    bool ok = true;
    const struct
    {
        const char *name;
        int width, height;
    } pictures[]
        = {{"landscape.jpg", 640, 400}, {"portrait.png", 300, 420}, {"card.bmp", 320, 240}};
    int seed = 1;
    for (const auto &picture : pictures) {
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(picture.name);
        if (!QFileInfo::exists(path))
            ok = testCard(picture.width, picture.height, seed).save(path) && ok;
        ++seed;
    }
    return ok;
}
