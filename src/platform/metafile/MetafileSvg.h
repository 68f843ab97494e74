#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>

#include <stdexcept>
#include <string>
#include <vector>

// What the metafile libraries make of one file: SVG text, with every text of the metafile
// escaped, since neither library escapes what it copies. Each throws MetafileRefused with the
// reason when it will not play the file.
class MetafileRefused : public std::runtime_error {
public:
    explicit MetafileRefused(const std::string& reason) : std::runtime_error(reason) {}
};

// A Windows metafile (placeable or not) drawn into width x height; 0 x 0 takes the size the
// library measures its drawing to be, one logical unit a pixel.
std::string WmfToSvg(std::vector<unsigned char>& metafile, unsigned width, unsigned height);
// An enhanced metafile at the size of its bounds.
std::string EmfToSvg(std::vector<unsigned char>& metafile);

// The drawing rewritten with only what draws from the drawing itself: nothing that names a
// file or an address, no embedded pictures beyond a bounded number of pixels, no nesting
// deeper than the renderer's recursion can bear.
QByteArray SafeDrawing(const std::string& svg);

// The drawing rendered on a transparent image of `size` (empty: the drawing's own), `area` of
// it (empty: all of it) filling the image.
QImage RenderDrawing(const QByteArray& drawing, QSize size, const QRectF& area);
