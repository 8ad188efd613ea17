/*
 * Holds QImages of one fixed size in a vector, addressed by index. Create sets the size and
 * empties the list. Add and Replace refuse any null image or any image of another size, so every
 * stored image matches m_size. Draw and the other readers fetch through Image, which returns a
 * shared null image for an index outside the list, and Draw can tint a copy before painting it.
 */
#include "platform/imagelist.h"

#include <QPainter>

CImageList::CImageList(int cx, int cy, int initial)
{
    Create(cx, cy, initial);
}

void CImageList::Create(int cx, int cy, int initial)
{
    m_size = QSize(cx, cy);
    m_images.clear();
    if (initial > 0)
        m_images.reserve(static_cast<size_t>(initial));
}

int CImageList::Add(const QImage &image)
{
    if (image.isNull() || image.size() != m_size)
        return -1;
    m_images.push_back(image);
    return static_cast<int>(m_images.size()) - 1;
}

bool CImageList::Replace(int index, const QImage &image)
{
    if (index < 0 || index >= GetImageCount() || image.isNull() || image.size() != m_size)
        return false;
    m_images[static_cast<size_t>(index)] = image;
    return true;
}

const QImage &CImageList::Image(int index) const
{
    // A function-local static, so the reference returned for a bad index stays valid after the
    // call.
    static const QImage none;
    if (index < 0 || index >= GetImageCount())
        return none;
    return m_images[static_cast<size_t>(index)];
}

void CImageList::Draw(
    QPainter &painter, int index, const QPoint &point, bool blend, const QColor &blendColor) const
{
    const QImage &image = Image(index);
    if (image.isNull())
        return;
    if (!blend || !blendColor.isValid()) {
        painter.drawImage(point, image);
        return;
    }
    // Tint only the picture's own pixels, not its transparent surround.
    QImage tinted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter tint(&tinted);
    // SourceAtop paints the fill only where the destination already has alpha, and at opacity 0.5
    // it keeps half of each pixel's colour.
    tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    tint.setOpacity(0.5);
    tint.fillRect(tinted.rect(), blendColor);
    // The tint painter must end before the image it paints on is drawn elsewhere.
    tint.end();
    painter.drawImage(point, tinted);
}

qint64 CImageList::MemoryBytes() const
{
    qint64 bytes = 0;
    for (const QImage &image : m_images)
        bytes += image.sizeInBytes();
    return bytes;
}
