#include "BoundedPainting.h"

#include "DrawingBounds.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

// Antialiased filling costs about 8 ns for each unit of FillCost. One shape may take 4
// million (some 30 ms); the whole drawing 16 million, after which only shapes of little work
// are antialiased still.
constexpr double kShapeWork = 4e6;
constexpr double kDrawingWork = 16e6;
constexpr double kLittleWork = 64e3;
// Without antialiasing a unit costs a few times less; past this much (seconds) the drawing
// is too complex to finish.
constexpr double kAliasedWork = 8e9;
// Outlines are cut this far outside the image, where no antialiasing reaches.
constexpr double kFillMargin = 2;
// Lines up to this wide in the image are drawn a pixel wide.
constexpr double kThinLine = 1.1;

// A brush for drawing in the image's own coordinates what `transform` placed, over an object
// whose bounds were `object` (the shape before it was cut, in its own coordinates).
QBrush DeviceBrush(QBrush brush, const QTransform& transform, const QRectF& object)
{
    if (const QGradient* gradient = brush.gradient();
        gradient && gradient->coordinateMode() != QGradient::LogicalMode) {
        // Relative to the object as it was, not to the part of it that is drawn.
        QGradient logical = *gradient;
        logical.setCoordinateMode(QGradient::LogicalMode);
        const QTransform inObject = QTransform(object.width(), 0, 0, object.height(), object.left(), object.top());
        const QTransform kept = brush.transform();
        brush = QBrush(logical);
        brush.setTransform(kept * inObject);
    }
    brush.setTransform(brush.transform() * transform);
    return brush;
}

// The largest factor by which the transform stretches a length.
double Stretch(const QTransform& transform)
{
    return std::sqrt(std::max(transform.m11() * transform.m11() + transform.m12() * transform.m12(),
                              transform.m21() * transform.m21() + transform.m22() * transform.m22()));
}

} // namespace

class BoundedPaintEngine final : public QPaintEngine {
public:
    explicit BoundedPaintEngine(QImage& image) : QPaintEngine(AllFeatures), image_(image) {}

    bool begin(QPaintDevice*) override { return target_.begin(&image_); }
    bool end() override { return target_.end(); }
    Type type() const override { return User; }

    void updateState(const QPaintEngineState& state) override;

    using QPaintEngine::drawPolygon;
    void drawPath(const QPainterPath& path) override { draw(path, true); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
    void drawPixmap(const QRectF& area, const QPixmap& pixmap, const QRectF& source) override
    {
        target_.drawPixmap(area, pixmap, source);
    }
    void drawImage(const QRectF& area, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags flags) override
    {
        target_.drawImage(area, image, source, flags);
    }
    void drawTiledPixmap(const QRectF& area, const QPixmap& pixmap, const QPointF& offset) override
    {
        target_.drawTiledPixmap(area, pixmap, offset);
    }
    void drawTextItem(const QPointF& at, const QTextItem& text) override { target_.drawTextItem(at, text); }

    int aliasedShapes() const { return aliased_; }
    bool tooComplex() const { return aliasedWork_ > kAliasedWork; }

private:
    void draw(const QPainterPath& path, bool fill);
    void drawShape(const QPainterPath& path, bool fill);
    // Fills the outlines, given in the image's coordinates, with `brush` and the fill rule.
    void fillOutlines(const std::vector<QPolygonF>& outlines, const QBrush& brush, Qt::FillRule rule);
    // Whether a shape of this work may be antialiased, and the count of what was.
    bool affordable(double work) const
    {
        return work <= kShapeWork && (work <= kLittleWork || antialiasedWork_ + work <= kDrawingWork);
    }
    bool antialias(double work);
    QRectF imageArea(double margin) const { return QRectF(image_.rect()).adjusted(-margin, -margin, margin, margin); }
    // The pen's outlines of the path's parts within reach of the image, in its coordinates.
    std::vector<QPolygonF> strokeOutlines(const std::vector<QPolygonF>& lines, const QPen& pen, bool cosmetic,
                                          double reach) const;

    QImage& image_;
    QPainter target_;
    double antialiasedWork_ = 0;
    double aliasedWork_ = 0;
    int aliased_ = 0;
};

void BoundedPaintEngine::updateState(const QPaintEngineState& state)
{
    const DirtyFlags dirty = state.state();
    if (dirty & DirtyPen)
        target_.setPen(state.pen());
    if (dirty & DirtyBrush)
        target_.setBrush(state.brush());
    if (dirty & DirtyBrushOrigin)
        target_.setBrushOrigin(state.brushOrigin());
    if (dirty & DirtyFont)
        target_.setFont(state.font());
    if (dirty & DirtyBackground)
        target_.setBackground(state.backgroundBrush());
    if (dirty & DirtyBackgroundMode)
        target_.setBackgroundMode(state.backgroundMode());
    // Before the clip, which is given in the coordinates of the transform it comes with.
    if (dirty & DirtyTransform)
        target_.setTransform(state.transform());
    if (dirty & DirtyClipRegion)
        target_.setClipRegion(state.clipRegion(), state.clipOperation());
    if (dirty & DirtyClipPath)
        target_.setClipPath(state.clipPath(), state.clipOperation());
    if (dirty & DirtyClipEnabled)
        target_.setClipping(state.isClipEnabled());
    if (dirty & DirtyHints) {
        target_.setRenderHints(target_.renderHints(), false);
        target_.setRenderHints(state.renderHints(), true);
    }
    if (dirty & DirtyCompositionMode)
        target_.setCompositionMode(state.compositionMode());
    if (dirty & DirtyOpacity)
        target_.setOpacity(state.opacity());
}

void BoundedPaintEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode)
{
    if (count <= 0)
        return;
    QPainterPath path(points[0]);
    for (int i = 1; i < count; ++i)
        path.lineTo(points[i]);
    if (mode != PolylineMode)
        path.closeSubpath();
    path.setFillRule(mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
    draw(path, mode != PolylineMode);
}

bool BoundedPaintEngine::antialias(double work)
{
    if (!target_.testRenderHint(QPainter::Antialiasing))
        return false;
    if (!affordable(work)) {
        ++aliased_;
        return false;
    }
    antialiasedWork_ += work;
    return true;
}

void BoundedPaintEngine::draw(const QPainterPath& path, bool fill)
{
    if (tooComplex())
        return;
    const QPen pen = target_.pen();
    // A line about a pixel wide (a scale near one makes a pixel a little more) is drawn by the
    // stroker of one-pixel lines, which skips what lies outside the image.
    if (pen.style() != Qt::NoPen && !pen.isCosmetic() && pen.widthF() > 0
        && pen.widthF() * Stretch(target_.transform()) <= kThinLine) {
        QPen thin = pen;
        thin.setCosmetic(true);
        thin.setWidthF(std::min(1.0, pen.widthF() * Stretch(target_.transform())));
        target_.setPen(thin);
        drawShape(path, fill);
        target_.setPen(pen);
        return;
    }
    drawShape(path, fill);
}

void BoundedPaintEngine::drawShape(const QPainterPath& path, bool fill)
{
    const QTransform transform = target_.transform();
    const QPen pen = target_.pen();
    const QBrush brush = target_.brush();
    const bool filled = fill && brush.style() != Qt::NoBrush;
    const bool cosmetic = pen.isCosmetic() || pen.widthF() == 0;
    const double penWidth = cosmetic ? std::max(1.0, pen.widthF()) : pen.widthF() * Stretch(transform);
    // A line of a pixel is drawn by a stroker that skips what lies outside the image.
    const bool stroked = pen.style() != Qt::NoPen && penWidth > 1;
    if (!filled && !stroked) {
        target_.drawPath(path);
        return;
    }
    const QRectF bounds = transform.mapRect(path.controlPointRect());
    const double reach =
        penWidth / 2 * std::max(std::numbers::sqrt2, pen.joinStyle() == Qt::MiterJoin ? pen.miterLimit() : 1.0) + 2;
    // A shape of few elements within the image costs little, whatever it is.
    const double fewEdges = double(path.elementCount()) * path.elementCount() * (bounds.height() + 1);
    const bool nearImage = imageArea(stroked ? reach : kFillMargin).contains(bounds);
    if (nearImage && fewEdges <= kLittleWork) {
        target_.drawPath(path);
        return;
    }

    const std::vector<QPolygonF> outlines = [&] {
        const QList<QPolygonF> polygons = path.toSubpathPolygons(transform);
        return std::vector<QPolygonF>(polygons.begin(), polygons.end());
    }();
    // A stroke's outline crosses each row about twice as often as its line.
    const double work = FillCost(outlines, image_.height()) * (stroked ? 4 : 1);
    const bool smooth = target_.testRenderHint(QPainter::Antialiasing);
    if (nearImage && (!smooth || affordable(work))) {
        if (smooth)
            antialias(work);
        target_.drawPath(path);
        return;
    }
    const QRectF object = path.controlPointRect();
    if (filled) {
        std::vector<QPolygonF> clipped;
        for (const QPolygonF& outline : outlines)
            clipped.push_back(ClipOutline(outline, imageArea(kFillMargin)));
        fillOutlines(clipped, DeviceBrush(brush, transform, object), path.fillRule());
    }
    if (pen.style() == Qt::NoPen || tooComplex())
        return;
    if (!stroked) {
        target_.setBrush(Qt::NoBrush);
        target_.drawPath(path);
        target_.setBrush(brush);
        return;
    }
    fillOutlines(strokeOutlines(outlines, pen, cosmetic, reach), DeviceBrush(pen.brush(), transform, object),
                 Qt::WindingFill);
}

std::vector<QPolygonF> BoundedPaintEngine::strokeOutlines(const std::vector<QPolygonF>& lines, const QPen& pen,
                                                          bool cosmetic, double reach) const
{
    const QTransform transform = target_.transform();
    bool invertible = false;
    // A cosmetic pen is drawn in the image's coordinates, any other in the shape's own.
    const QTransform toPen = cosmetic ? QTransform() : transform.inverted(&invertible);
    if (!cosmetic && !invertible)
        return {};
    const QTransform fromPen = cosmetic ? QTransform() : transform;
    QPainterPathStroker stroker(pen);
    if (cosmetic)
        stroker.setWidth(std::max(1.0, pen.widthF()));
    const double patternUnit = std::max(1.0, cosmetic ? 1.0 : pen.widthF());
    std::vector<QPolygonF> outlines;
    for (const QPolygonF& line : lines) {
        const QPolygonF inPen = toPen.map(line);
        for (const LinePiece& piece : ClipLine(line, inPen, imageArea(reach))) {
            QPainterPath part;
            part.addPolygon(toPen.map(piece.points));
            // A closed line drawn whole keeps its corner where it starts.
            if (piece.startLength == 0 && piece.points.size() == line.size() && line.isClosed())
                part.closeSubpath();
            if (pen.style() != Qt::SolidLine)
                stroker.setDashOffset(pen.dashOffset() + piece.startLength / patternUnit);
            for (const QPolygonF& outline : stroker.createStroke(part).toSubpathPolygons(fromPen))
                outlines.push_back(ClipOutline(outline, imageArea(kFillMargin)));
        }
    }
    return outlines;
}

void BoundedPaintEngine::fillOutlines(const std::vector<QPolygonF>& outlines, const QBrush& brush, Qt::FillRule rule)
{
    QPainterPath shape;
    shape.setFillRule(rule);
    for (const QPolygonF& outline : outlines)
        if (outline.size() > 2)
            shape.addPolygon(outline);
    if (shape.isEmpty())
        return;
    const double work = FillCost(outlines, image_.height());
    const bool smooth = antialias(work);
    if (!smooth && (aliasedWork_ += work) > kAliasedWork)
        return;
    const bool wasSmooth = target_.testRenderHint(QPainter::Antialiasing);
    const QTransform transform = target_.transform();
    const QPointF origin = target_.brushOrigin();
    target_.setRenderHint(QPainter::Antialiasing, smooth);
    target_.resetTransform();
    target_.setBrushOrigin(transform.map(origin));
    target_.fillPath(shape, brush);
    target_.setBrushOrigin(origin);
    target_.setTransform(transform);
    target_.setRenderHint(QPainter::Antialiasing, wasSmooth);
}

BoundedPaintDevice::BoundedPaintDevice(QImage& image)
    : image_(image), engine_(std::make_unique<BoundedPaintEngine>(image))
{
}

BoundedPaintDevice::~BoundedPaintDevice() = default;

QPaintEngine* BoundedPaintDevice::paintEngine() const
{
    return engine_.get();
}

int BoundedPaintDevice::aliasedShapes() const
{
    return engine_->aliasedShapes();
}

bool BoundedPaintDevice::tooComplex() const
{
    return engine_->tooComplex();
}

int BoundedPaintDevice::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth: return image_.width();
    case PdmHeight: return image_.height();
    case PdmWidthMM: return image_.widthMM();
    case PdmHeightMM: return image_.heightMM();
    case PdmNumColors: return image_.colorCount();
    case PdmDepth: return image_.depth();
    case PdmDpiX: return image_.logicalDpiX();
    case PdmDpiY: return image_.logicalDpiY();
    case PdmPhysicalDpiX: return image_.physicalDpiX();
    case PdmPhysicalDpiY: return image_.physicalDpiY();
    case PdmDevicePixelRatio: return int(image_.devicePixelRatio());
    case PdmDevicePixelRatioScaled: return int(image_.devicePixelRatio() * devicePixelRatioFScale());
    }
    return 0;
}
