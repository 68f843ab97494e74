/*
 * Reads a metafile, has CheckWmf or CheckEmf vet and rewrite its bytes and DrawMetafile render
 * them in a separate process, and keeps the resulting image as a Picture painted over a
 * background.
 */
#include "platform/ui/MetafilePicture.h"

#include "platform/base/Exception.h"
#include "platform/fs/OpenRegularFile.h"
#include "platform/ui/MetafilePlayer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace platform {
namespace {

// Metafiles this size are rare; one larger is refused before it is read.
constexpr std::int64_t kFileLimit = 64 * 1024 * 1024;

std::unique_ptr<Picture> ReadMetafile(const std::string& fileName, MetafileKind kind)
{
    // Opened outside the try, so exceptions from opening pass through without the prefix added
    // below.
    const FileDescriptor file = OpenRegularFile(fileName);
    try {
        std::string bytes = ReadWholeFile(file.get(), kFileLimit, "the metafile");
        const MetafileLayout layout =
            kind == MetafileKind::Wmf ? CheckWmf(std::move(bytes)) : CheckEmf(std::move(bytes));
        return std::make_unique<MetafilePicture>(DrawMetafile(kind, layout));
    } catch (const Exception& error) {
        // Only platform::Exception gets the file name put in front; other exceptions pass through
        // as they are.
        throw Exception("Cannot read picture \"" + fileName + "\": " + error.what());
    }
}

} // namespace

void MetafilePicture::draw(QPainter& painter, const QRect& rect)
{
    // Filled first so the parts the drawing leaves transparent show the window colour; drawImage
    // then scales the drawing to rect.
    painter.fillRect(rect, QGuiApplication::palette().color(QPalette::Window));
    painter.drawImage(rect, drawing_);
}

QImage MetafilePicture::drawnOver(QColor background) const
{
    QImage image(drawing_.size(), QImage::Format_ARGB32_Premultiplied);
    // A null image means its pixels could not be allocated.
    if (image.isNull())
        throw Exception("out of memory for a picture of " + std::to_string(drawing_.width()) + " x "
                        + std::to_string(drawing_.height()) + " pixels");
    image.fill(background);
    QPainter painter(&image);
    painter.drawImage(0, 0, drawing_);
    return image;
}

std::unique_ptr<Picture> ReadWmfPicture(const std::string& fileName)
{
    return ReadMetafile(fileName, MetafileKind::Wmf);
}

std::unique_ptr<Picture> ReadEmfPicture(const std::string& fileName)
{
    return ReadMetafile(fileName, MetafileKind::Emf);
}

} // namespace platform
