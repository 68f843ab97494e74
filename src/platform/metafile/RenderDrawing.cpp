#include "MetafileSvg.h"

#include "BoundedPainting.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {

// Well within the player's memory, and as large as the program shows any picture.
constexpr qint64 kPixelLimit = 64 * 1024 * 1024;

} // namespace

QImage RenderDrawing(const QByteArray& drawing, QSize size, const QRectF& area)
{
    QSvgRenderer renderer(drawing);
    if (!renderer.isValid())
        throw MetafileRefused("its drawing cannot be rendered");
    if (!area.isEmpty())
        renderer.setViewBox(area);
    // A metafile that states no size is as large as its drawing.
    if (size.isEmpty())
        size = renderer.defaultSize();
    if (size.isEmpty())
        throw MetafileRefused("its frame is empty");
    if (qint64(size.width()) * size.height() > kPixelLimit)
        throw MetafileRefused("the picture is too large (" + std::to_string(size.width()) + " x "
                              + std::to_string(size.height()) + " pixels)");
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw MetafileRefused("out of memory for a picture of " + std::to_string(size.width()) + " x "
                              + std::to_string(size.height()) + " pixels");
    // What the drawing leaves undrawn stays transparent: the program puts it over a background.
    image.fill(Qt::transparent);
    // Through a device that keeps each shape's work to what shows of it.
    BoundedPaintDevice device(image);
    {
        QPainter painter(&device);
        renderer.render(&painter, QRectF(image.rect()));
    }
    if (device.tooComplex())
        throw MetafileRefused("its shapes are too complex to draw (too many edges crossing the picture's rows)");
    return image;
}
