#pragma once

#include <QPolygonF>
#include <QRectF>

#include <vector>

// The geometry that keeps a shape's drawing cost to what shows: outlines cut to a margin
// around the picture, and what antialiased filling of them would cost.

// A closed outline cut to `area`, its parts outside replaced by runs along the area's edge:
// every point inside the area keeps the winding number it had, so the outline fills the
// area as the whole one did, with either fill rule.
QPolygonF ClipOutline(const QPolygonF& outline, const QRectF& area);

// A run of an open line within an area, and how far along the whole line it begins.
struct LinePiece {
    QPolygonF points;
    double startLength = 0;
};

// The parts of a line (`points`, drawn in order) within `area`. Lengths are measured along
// `lengthPoints`, the same line in the coordinates its pattern is measured in (one point for
// each of `points`), so that a dashed line cut keeps the phase of its dashes.
std::vector<LinePiece> ClipLine(const QPolygonF& points, const QPolygonF& lengthPoints, const QRectF& area);

// The work of antialiased filling of these outlines within `rows` (0 to rows): the sum over
// the rows of the square of the edges crossing each, which is what the rasterizer spends
// sorting a row's cells.
double FillCost(const std::vector<QPolygonF>& outlines, int rows);
