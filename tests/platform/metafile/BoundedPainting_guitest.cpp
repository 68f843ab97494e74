/*
 * Checks BoundedPaintDevice, a paint device over a QImage. Each drawing is rendered once by a
 * plain QPainter and once through the device, and Differing counts the pixels that differ between
 * the two results; at most 20 may. The second test checks cost limits through the device's
 * counters. aliasedShapes reports how many shapes it drew without antialiasing, and tooComplex
 * reports that it stopped drawing.
 */
#include "platform/metafile/BoundedPainting.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Drawing = std::function<void(QPainter&)>;

QImage Blank()
{
    // A 200 x 150 transparent image, which also serves as the reference for "nothing was drawn".
    QImage image(200, 150, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage DrawnPlainly(const Drawing& drawing)
{
    QImage image = Blank();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing(painter);
    return image;
}

QImage DrawnBounded(const Drawing& drawing, int* aliased = nullptr)
{
    QImage image = Blank();
    {
        BoundedPaintDevice device(image);
        QPainter painter(&device);
        painter.setRenderHint(QPainter::Antialiasing);
        drawing(painter);
        if (aliased)
            *aliased = device.aliasedShapes();
    }
    return image;
}

// Pixels whose channels differ by more than a rounding of antialiased coverage.
int Differing(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int distance = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                           std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            // A channel difference of up to 12 counts as the same pixel.
            count += distance > 12 ? 1 : 0;
        }
    return count;
}

// Points spaced evenly across the 200-pixel width, alternating between low and high. Zigzag(4, 0,
// 150) gives (0,0), (50,150), (100,0), (150,150).
QPolygonF Zigzag(int points, double low, double high)
{
    QPolygonF zigzag;
    for (int i = 0; i < points; ++i)
        zigzag << QPointF(i * 200.0 / points, i % 2 == 0 ? low : high);
    return zigzag;
}

struct Case {
    const char* what;
    Drawing drawing;
};

TEST(BoundedPainting, ShapesReachingFarOutsideDrawAsTheyWouldWhole)
{
    const std::vector<Case> cases = {
        {"a triangle with a corner far below",
         [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::red);
             p.drawPolygon(QPolygonF({{20, 20}, {180, 30}, {100, 6000}}));
         }},
        {"an outline crossing itself, filled odd-even, with a pen",
         [](QPainter& p) {
             p.setPen(QPen(Qt::black, 1));
             p.setBrush(Qt::blue);
             p.drawPolygon(QPolygonF({{-3000, 75}, {150, -2000}, {190, 140}, {-50, -40}, {5000, 100}}),
                           Qt::OddEvenFill);
         }},
        {"a wide line with corners far left and far right",
         [](QPainter& p) {
             p.setPen(QPen(Qt::darkGreen, 9, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
             p.drawPolyline(QPolygonF({{-4000, 75}, {100, 20}, {4300, 140}}));
         }},
        {"a wide dashed line coming from far away keeps its dashes' phase",
         [](QPainter& p) {
             p.setPen(QPen(Qt::magenta, 4, Qt::DashLine, Qt::FlatCap));
             p.drawLine(QPointF(-3001, 50), QPointF(250, 62));
         }},
        {"a gradient over the whole of a shape mostly outside",
         [](QPainter& p) {
             QLinearGradient gradient(0, 0, 1, 0);
             // The gradient spans the rectangle's whole bounds, -1800 to 200. The visible 0 to 200
             // therefore shows only its last tenth, nearly yellow.
             gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
             gradient.setColorAt(0, Qt::black);
             gradient.setColorAt(1, Qt::yellow);
             p.setPen(Qt::NoPen);
             p.setBrush(gradient);
             p.drawRect(QRectF(-1800, 10, 2000, 100));
         }},
        {"scaled and turned, within a clip",
         [](QPainter& p) {
             p.setClipRect(QRectF(30, 30, 120, 80));
             p.translate(100, 75);
             p.rotate(20);
             p.scale(3, 0.5);
             p.setPen(QPen(Qt::cyan, 3));
             p.setBrush(Qt::darkRed);
             p.drawEllipse(QPointF(0, 0), 1500, 60);
         }},
        {"texts and shapes of a drawing within bounds are passed on as they are",
         [](QPainter& p) {
             p.setPen(Qt::black);
             p.setFont(QFont("DejaVu Sans", 14));
             p.drawText(QPointF(10, 40), "R&D a<b ]]>");
             p.setBrush(Qt::green);
             p.drawRoundedRect(QRectF(20, 60, 100, 50), 10, 10);
         }},
    };
    for (const Case& c : cases) {
        const QImage plain = DrawnPlainly(c.drawing);
        const QImage bounded = DrawnBounded(c.drawing);
        // Each drawing must leave a mark, so a blank bounded image cannot pass by matching a blank
        // plain one.
        EXPECT_NE(plain, Blank()) << c.what;
        EXPECT_LE(Differing(plain, bounded), 20) << c.what;
    }
}

TEST(BoundedPainting, WorkTheImageCannotShowIsNotDone)
{
    // Edges between the far ends of 16-bit coordinates: antialiasing them whole takes a
    // rasterizer seconds; cut to the image and drawn without antialiasing, much less.
    int aliased = 0;
    const auto start = Clock::now();
    const QImage zigzag = DrawnBounded(
        [](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::red);
            // Edges that swing across the whole 16-bit range.
            p.drawPolygon(Zigzag(500, -32768, 32767), Qt::OddEvenFill);
        },
        &aliased);
    // Drawn whole it takes minutes.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    // This zigzag is the only shape, and it is drawn without antialiasing.
    EXPECT_EQ(aliased, 1);
    EXPECT_EQ(zigzag.pixelColor(0, 75).red(), 255);

    // Many shapes each worth antialiasing: once the drawing has had its share, the costly
    // ones go without, and small ones keep it.
    const QImage many = DrawnBounded(
        [](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::blue);
            // 200 zigzags of 60 points each, followed by one small circle.
            for (int i = 0; i < 200; ++i)
                p.drawPolygon(Zigzag(60, 0, 150), Qt::OddEvenFill);
            p.setBrush(Qt::red);
            p.drawEllipse(QRectF(90, 60, 20, 20));
        },
        &aliased);
    EXPECT_GT(aliased, 0);
    // Some of the 200 zigzags, but not all, lose antialiasing.
    EXPECT_LT(aliased, 200);
    // (90, 70) is the left edge of the circle of radius 10 centred at (100, 70).
    const QColor edge = many.pixelColor(90, 70);
    EXPECT_TRUE(edge.red() > 0 && edge.red() < 255) << "the last circle's edge is antialiased";

    // Too complex even without antialiasing: nothing more is drawn, and the device says so.
    QImage image = Blank();
    BoundedPaintDevice device(image);
    QPainter painter(&device);
    painter.setBrush(Qt::red);
    painter.drawPolygon(Zigzag(32767, -32768, 32767), Qt::OddEvenFill);
    painter.drawRect(QRectF(0, 0, 200, 150));
    painter.end();
    EXPECT_TRUE(device.tooComplex());
    // Once the device is too complex, the rectangle drawn after the zigzag is dropped too, leaving
    // the image blank.
    EXPECT_EQ(image, Blank());
}

} // namespace
