#pragma once

#include "platform/base/Exception.h"
#include "platform/ui/PictureRegistry.h"

#include <QColor>
#include <QImage>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

// Pictures named "*.slow", whose reader (on whatever thread the program reads pictures)
// waits until the test lets it go, as a metafile's player may take seconds: what the program
// does meanwhile is what the tests look at. Each is `size`, of `colour`, or fails to read.
class SlowPictures {
public:
    SlowPictures()
    {
        platform::RegisterPictureFormat("slow", "slow pictures",
                                        [this](const std::string& name) { return read(name); });
    }
    ~SlowPictures()
    {
        release();
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return inside_ == 0; });
        platform::RegisterPictureFormat(
            "slow", "slow pictures", [](const std::string& name) -> std::unique_ptr<platform::Picture> {
                throw platform::Exception("Cannot read picture \"" + name + "\": no test reads it now");
            });
    }
    SlowPictures(const SlowPictures&) = delete;
    SlowPictures& operator=(const SlowPictures&) = delete;

    // Readers from now on wait (as they do at first) or go on.
    void hold()
    {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release()
    {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // Whether a reader is waiting to be let go.
    bool waiting()
    {
        const std::lock_guard lock(mutex_);
        return inside_ > 0;
    }

    QSize size{40, 30};
    QColor colour{255, 128, 0};
    bool fail = false;

private:
    std::unique_ptr<platform::Picture> read(const std::string& name)
    {
        std::unique_lock lock(mutex_);
        ++inside_;
        changed_.notify_all();
        // Bounded, so that a test that fails never leaves a reader behind for good.
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return !held_; });
        --inside_;
        changed_.notify_all();
        if (fail)
            throw platform::Exception("Cannot read picture \"" + name + "\": it is no picture");
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return std::make_unique<platform::StillPicture>(image);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = true;
    int inside_ = 0;
};
