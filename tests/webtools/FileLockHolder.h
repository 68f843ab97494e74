#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tracetest {

// Another process that holds an exclusive flock on a file while the object lives, as another
// program of the user might.
class FileLockHolder {
public:
    explicit FileLockHolder(const std::string& file)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release_, O_CLOEXEC) != 0)
            return;
        holder_ = ::fork();
        if (holder_ == 0) {
            // Its own copy of the writing end would keep the release from ever coming.
            ::close(release_[1]);
            const int locked = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            const bool held = locked >= 0 && ::flock(locked, LOCK_EX) == 0;
            (void)!::write(ready[1], held ? "1" : "0", 1);
            char released = 0;
            (void)!::read(release_[0], &released, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char held = 0;
        holding_ = holder_ > 0 && ::read(ready[0], &held, 1) == 1 && held == '1';
        ::close(ready[0]);
    }
    ~FileLockHolder()
    {
        ::close(release_[1]);
        if (holder_ > 0)
            ::waitpid(holder_, nullptr, 0);
    }
    FileLockHolder(const FileLockHolder&) = delete;
    FileLockHolder& operator=(const FileLockHolder&) = delete;

    bool holding() const { return holding_; }

private:
    pid_t holder_ = -1;
    int release_[2] = {-1, -1};
    bool holding_ = false;
};

} // namespace tracetest
