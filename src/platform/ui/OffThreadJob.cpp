#include "platform/ui/OffThreadJob.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <deque>
#include <thread>

namespace platform::offthread {
namespace {

// Enough to read a few pictures at once; each may start a player of its own.
constexpr int kThreads = 4;
// What the window may spend waiting for quick work in one turn of its event loop.
constexpr auto kQuickShare = std::chrono::milliseconds(250);

// Made once and never destroyed: threads still working when the program ends find it.
struct Pool {
    std::mutex mutex;
    std::condition_variable work;
    std::deque<std::function<void()>> queue;
    int threads = 0;
    int idle = 0;
};

Pool& ThePool()
{
    static Pool* const pool = new Pool;
    return *pool;
}

void Serve(Pool& pool)
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(pool.mutex);
            ++pool.idle;
            pool.work.wait(lock, [&] { return !pool.queue.empty(); });
            --pool.idle;
            job = std::move(pool.queue.front());
            pool.queue.pop_front();
        }
        job();
    }
}

// The object posted calls run on, on the user-interface thread, for as long as the
// application lives; also never destroyed.
struct Deliveries {
    std::mutex mutex;
    QObject* receiver = nullptr;
};

Deliveries& TheDeliveries()
{
    static Deliveries* const deliveries = new Deliveries;
    return *deliveries;
}

void EndDeliveries()
{
    Deliveries& deliveries = TheDeliveries();
    const std::lock_guard lock(deliveries.mutex);
    delete deliveries.receiver;
    deliveries.receiver = nullptr;
}

void StartDeliveries()
{
    Deliveries& deliveries = TheDeliveries();
    const std::lock_guard lock(deliveries.mutex);
    if (deliveries.receiver || !QCoreApplication::instance())
        return;
    deliveries.receiver = new QObject;
    qAddPostRoutine(EndDeliveries);
}

} // namespace

void Run(std::function<void()> work)
{
    StartDeliveries();
    Pool& pool = ThePool();
    {
        const std::lock_guard lock(pool.mutex);
        pool.queue.push_back(std::move(work));
        if (pool.idle < int(pool.queue.size()) && pool.threads < kThreads) {
            ++pool.threads;
            std::thread([&pool] { Serve(pool); }).detach();
        }
    }
    pool.work.notify_one();
}

void Post(std::function<void()> call)
{
    Deliveries& deliveries = TheDeliveries();
    const std::lock_guard lock(deliveries.mutex);
    if (deliveries.receiver)
        QMetaObject::invokeMethod(deliveries.receiver, std::move(call), Qt::QueuedConnection);
}

bool WaitQuickly(std::condition_variable& ready, std::unique_lock<std::mutex>& lock, const std::function<bool()>& done)
{
    // User-interface thread only: the end of the current turn's share, cleared when the event
    // loop next runs.
    static std::optional<std::chrono::steady_clock::time_point> shareEnds;
    if (!shareEnds) {
        shareEnds = std::chrono::steady_clock::now() + kQuickShare;
        if (QCoreApplication::instance())
            QTimer::singleShot(0, [] { shareEnds.reset(); });
    }
    const bool finished = ready.wait_until(lock, *shareEnds, done);
    if (!QCoreApplication::instance())
        shareEnds.reset();
    return finished;
}

} // namespace platform::offthread
