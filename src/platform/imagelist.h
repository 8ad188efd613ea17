#pragma once

#include <QImage>
#include <QSize>

#include <vector>

class QPainter;
class QPoint;

// Pictures of one size kept by index, as the list control and the thumbnail builder share them.
// Kept as QImage so that engines fill it without widgets.
class CImageList
{
public:
    CImageList() = default;
    CImageList(int cx, int cy, int initial = 0);

    // Forgets every image and takes the new size.
    void Create(int cx, int cy, int initial = 0);
    bool IsCreated() const { return m_size.isValid() && !m_size.isEmpty(); }
    QSize ImageSize() const { return m_size; }

    // The new image's index, or -1 when the image is null or not of the list's size.
    int Add(const QImage &image);
    bool Replace(int index, const QImage &image);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    // A null image for an index outside the list.
    const QImage &Image(int index) const;
    void RemoveAll() { m_images.clear(); }

    // Draws image index at point; with blend, mixes half of the colour into it.
    void Draw(QPainter &painter, int index, const QPoint &point, bool blend = false,
        const QColor &blendColor = QColor()) const;

    // Bytes held by the pictures.
    qint64 MemoryBytes() const;

private:
    QSize m_size;
    std::vector<QImage> m_images;
};
