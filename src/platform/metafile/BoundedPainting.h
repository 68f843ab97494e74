#pragma once

#include <QImage>
#include <QPaintDevice>

#include <memory>

class BoundedPaintEngine;

// A paint device whose painting lands on an image as a painter's on the image would, except
// for shapes whose drawing would cost far more than what shows of them: a shape reaching far
// beyond the image is first cut to a margin around it (so an edge 30,000 pixels away costs
// no more than one at the border), and one that is still too much work to antialias (many
// edges crossing each row) is drawn without antialiasing. The work of antialiasing the whole
// drawing is bounded too, and a drawing too complex even without it stops being drawn.
class BoundedPaintDevice final : public QPaintDevice {
public:
    explicit BoundedPaintDevice(QImage& image);
    ~BoundedPaintDevice() override;
    BoundedPaintDevice(const BoundedPaintDevice&) = delete;
    BoundedPaintDevice& operator=(const BoundedPaintDevice&) = delete;

    QPaintEngine* paintEngine() const override;
    // How many shapes were drawn without antialiasing, for they were too much work.
    int aliasedShapes() const;
    // Whether drawing stopped, for even without antialiasing its shapes were too much work.
    bool tooComplex() const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QImage& image_;
    std::unique_ptr<BoundedPaintEngine> engine_;
};
