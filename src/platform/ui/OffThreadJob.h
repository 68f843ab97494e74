#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

namespace offthread {

// Runs `work` on one of a few threads the program keeps for work that must not hold the
// window (reading a picture may take its reader seconds); the threads are never waited for,
// so a program that ends leaves their work unfinished.
void Run(std::function<void()> work);
// Has `call` run on the user-interface thread from its event loop; dropped once the
// application has ended. Any thread may ask.
void Post(std::function<void()> call);
// Waits on `ready` for `done` until the share of a quarter second that the user-interface
// thread's current turn of its event loop has left is spent: all such waits of one turn
// together never hold the window longer.
bool WaitQuickly(std::condition_variable& ready, std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);

} // namespace offthread

// Work run off the window's thread, its result handed to the user-interface thread: `done`
// runs there with it, from the event loop or from finishQuickly, once, unless the job has
// been dropped (destroyed) first. `work` must not throw.
template <class Result>
class OffThreadJob {
public:
    OffThreadJob(std::function<Result()> work, std::function<void(Result)> done) : state_(std::make_shared<State>())
    {
        state_->done = std::move(done);
        offthread::Run([state = state_, work = std::move(work)] {
            Result result = work();
            {
                const std::lock_guard lock(state->mutex);
                state->result.emplace(std::move(result));
            }
            state->ready.notify_all();
            offthread::Post([state] { Deliver(*state); });
        });
    }
    // Whatever the work gives after this is dropped.
    ~OffThreadJob() { state_->done = nullptr; }
    OffThreadJob(const OffThreadJob&) = delete;
    OffThreadJob& operator=(const OffThreadJob&) = delete;

    // Waits for the result a short while (see offthread::WaitQuickly): when it comes, `done`
    // has run with it before this returns true. A quick job is thus done before the window
    // draws again, and a slow one does not hold it.
    bool finishQuickly()
    {
        {
            std::unique_lock lock(state_->mutex);
            if (!offthread::WaitQuickly(state_->ready, lock, [this] { return state_->result.has_value(); }))
                return false;
        }
        Deliver(*state_);
        return true;
    }
    // Whether `done` has run.
    bool finished() const { return !state_->done; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<Result> result;
        // User-interface thread only.
        std::function<void(Result)> done;
    };

    static void Deliver(State& state)
    {
        if (!state.done)
            return;
        std::optional<Result> result;
        {
            const std::lock_guard lock(state.mutex);
            result.swap(state.result);
        }
        // Taken first: `done` may drop the job.
        const std::function<void(Result)> done = std::exchange(state.done, nullptr);
        done(std::move(*result));
    }

    std::shared_ptr<State> state_;
};

} // namespace platform
