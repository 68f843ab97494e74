#pragma once

#include "support/RunQueueWait.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace testsupport {

// How long this thread's event loop, from the watch's making on, went without answering a
// timer beyond its interval: the longest time the window was held. The time a loaded machine
// kept the thread waiting for a CPU is left out, as the machine's doing rather than the code's.
class LoopWatch {
public:
    explicit LoopWatch(int tickMs = 10) : tickMs_(tickMs)
    {
        clock_.start();
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            const long long waited = runQueueWaitNs();
            longest_ = std::max<qint64>(longest_, now - last_ - tickMs_ - (waited - lastWaited_) / 1000000);
            last_ = now;
            lastWaited_ = waited;
        });
        ticker_.start(tickMs_);
    }
    LoopWatch(const LoopWatch&) = delete;
    LoopWatch& operator=(const LoopWatch&) = delete;

    qint64 longestStallMs() const { return longest_; }

private:
    const int tickMs_;
    QElapsedTimer clock_;
    QTimer ticker_;
    qint64 last_ = 0;
    long long lastWaited_ = runQueueWaitNs();
    qint64 longest_ = 0;
};

} // namespace testsupport
