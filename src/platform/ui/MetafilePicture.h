#pragma once

#include "platform/graphics/Picture.h"

#include <QImage>

#include <memory>
#include <string>

namespace platform {

// A metafile as the picture registry hands it out: its drawing in pixels at the metafile's
// own size, transparent where nothing is drawn, as the metafile player made it.
class MetafilePicture final : public Picture {
public:
    explicit MetafilePicture(QImage drawing) : drawing_(std::move(drawing)) {}

    int width() const override { return drawing_.width(); }
    int height() const override { return drawing_.height(); }
    // On white, as on a fresh bitmap.
    QImage toImage() const override { return drawnOver(Qt::white); }
    // What it leaves undrawn shows the window colour, as the picture's place would.
    void draw(QPainter& painter, const QRect& rect) override;
    QImage drawnOver(QColor background) const override;

private:
    // Premultiplied, so that drawing it over anything is a plain blend.
    QImage drawing_;
};

// Reads a Windows metafile (".wmf", with or without its placeable header) or an enhanced
// metafile (".emf"). Throws platform::Exception naming the file when it cannot be opened,
// is cut short, has a record running past its end, is too large, or cannot be played.
std::unique_ptr<Picture> ReadWmfPicture(const std::string& fileName);
std::unique_ptr<Picture> ReadEmfPicture(const std::string& fileName);

} // namespace platform
