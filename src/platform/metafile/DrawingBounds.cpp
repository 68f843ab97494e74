/*
 * Geometry for bounded painting. ClipOutline cuts a closed polygon to a rectangle one side at a
 * time. ClipLine splits a polyline into the pieces inside a rectangle, each tagged with how far
 * along the line it starts so a dash pattern can resume there; its lengths come from a second
 * point list, so they can be measured in other coordinates than the clipping. FillCost estimates
 * filling work as the sum over rows of the square of the edges crossing each row.
 */
#include "DrawingBounds.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// One side of the area: points on its inner side are kept.
struct Side {
    // With keepBelow, points whose coordinate is at most limit are kept (the right and bottom
    // sides); without it, those at least limit.
    int axis; // 0: x, 1: y
    double limit;
    bool keepBelow;

    double coordinate(const QPointF& point) const { return axis == 0 ? point.x() : point.y(); }
    bool inside(const QPointF& point) const
    {
        // Points exactly on the limit count as inside for either kind of side.
        return keepBelow ? coordinate(point) <= limit : coordinate(point) >= limit;
    }
    QPointF crossing(const QPointF& from, const QPointF& to) const
    {
        // Called only for an edge whose ends lie on different sides of the limit, so the
        // denominator is never zero; from x=-10 to x=10 against limit 0 gives t=0.5.
        const double t = (limit - coordinate(from)) / (coordinate(to) - coordinate(from));
        const QPointF point = from + (to - from) * t;
        // Exactly on the side, whatever the rounding.
        return axis == 0 ? QPointF(limit, point.y()) : QPointF(point.x(), limit);
    }
};

QPolygonF ClipToSide(const QPolygonF& outline, const Side& side)
{
    QPolygonF kept;
    if (outline.isEmpty())
        return kept;
    kept.reserve(outline.size() + 4);
    // Starting from the last point makes the closing edge, last to first, clip like the others.
    QPointF previous = outline.last();
    bool previousInside = side.inside(previous);
    for (const QPointF& point : outline) {
        const bool pointInside = side.inside(point);
        // An edge going in adds its crossing and then its end; one going out adds only the
        // crossing.
        if (pointInside != previousInside)
            kept << side.crossing(previous, point);
        if (pointInside)
            kept << point;
        previous = point;
        previousInside = pointInside;
    }
    // Empty when every point lies outside.
    return kept;
}

// The part of the segment within `area` as fractions of it (Liang and Barsky); false when
// none of it is.
bool SegmentWithin(const QPointF& from, const QPointF& to, const QRectF& area, double& enter, double& leave)
{
    enter = 0;
    leave = 1;
    const double dx = to.x() - from.x(), dy = to.y() - from.y();
    // Each pair is how fast the segment moves toward one side and how far from it the start lies;
    // from x=-10 to x=10 with the area spanning 0 to 5 gives enter 0.5 from the left and leave
    // 0.75 from the right.
    const std::pair<double, double> limits[4] = {{-dx, from.x() - area.left()},
                                                 {dx, area.right() - from.x()},
                                                 {-dy, from.y() - area.top()},
                                                 {dy, area.bottom() - from.y()}};
    for (const auto& [direction, room] : limits) {
        // A segment parallel to a side lies either wholly outside it or not at all.
        if (direction == 0) {
            if (room < 0)
                return false;
            continue;
        }
        const double t = room / direction;
        if (direction < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
    }
    return enter <= leave;
}

} // namespace

QPolygonF ClipOutline(const QPolygonF& outline, const QRectF& area)
{
    QPolygonF clipped = outline;
    // Each side's result feeds the next: left, right, top, then bottom.
    for (const Side& side : {Side{0, area.left(), false}, Side{0, area.right(), true}, Side{1, area.top(), false},
                             Side{1, area.bottom(), true}})
        clipped = ClipToSide(clipped, side);
    return clipped;
}

// points and lengthPoints are read at the same indices, so they need the same count.
std::vector<LinePiece> ClipLine(const QPolygonF& points, const QPolygonF& lengthPoints, const QRectF& area)
{
    std::vector<LinePiece> pieces;
    double travelled = 0;
    bool open = false; // the last piece goes on at the end of the last segment
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF from = points[i - 1], to = points[i];
        const double length = QLineF(lengthPoints[i - 1], lengthPoints[i]).length();
        double enter = 0, leave = 0;
        if (!SegmentWithin(from, to, area, enter, leave)) {
            open = false;
            // Skipped segments still add to the length, so later pieces start at the right
            // distance.
            travelled += length;
            continue;
        }
        // Segments that stay inside one after another extend one piece, adding only their leave
        // point.
        if (!open || enter > 0) {
            // Entering at 0.3 of a segment of length 10 after 25 travelled starts the piece at 28.
            pieces.push_back({QPolygonF() << from + (to - from) * enter, travelled + enter * length});
        }
        pieces.back().points << from + (to - from) * leave;
        open = leave >= 1;
        travelled += length;
    }
    return pieces;
}

double FillCost(const std::vector<QPolygonF>& outlines, int rows)
{
    // Each edge adds one crossing to the rows it spans: +1 where it starts, -1 where it ends.
    std::vector<std::pair<double, int>> changes;
    for (const QPolygonF& outline : outlines)
        for (qsizetype i = 0; i < outline.size(); ++i) {
            const QPointF& from = outline[i];
            // The modulo joins the last point to the first, so every outline counts as closed.
            const QPointF& to = outline[(i + 1) % outline.size()];
            // Edges are clamped to rows 0 through rows, and flat or wholly outside ones are
            // skipped.
            const double top = std::clamp(std::min(from.y(), to.y()), 0.0, double(rows));
            const double bottom = std::clamp(std::max(from.y(), to.y()), 0.0, double(rows));
            if (bottom - top <= 0)
                continue;
            changes.emplace_back(top, 1);
            changes.emplace_back(bottom, -1);
        }
    std::sort(changes.begin(), changes.end());
    double cost = 0;
    double crossing = 0;
    double at = 0;
    for (const auto& [y, change] : changes) {
        // A square from y=0 to y=10 has two vertical edges: two crossings over 10 rows, so cost 4
        // × 10 = 40.
        cost += crossing * crossing * (y - at);
        crossing += change;
        at = y;
    }
    return cost;
}
