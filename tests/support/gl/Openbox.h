#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace testsupport {

// openbox managing the test's display while it lives, so windows are placed, framed and
// stacked as on a user's desktop. It touches a file once it manages windows, so nothing is
// shown before it would see it.
class Openbox {
public:
    Openbox();
    ~Openbox();
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;

    // Empty when openbox runs, else why it does not.
    const std::string& unavailable() const { return why_; }

private:
    QTemporaryDir folder_;
    QProcess process_;
    std::string why_;
};

// How long a test gives the window manager to answer a request, and to start on a busy machine.
constexpr int managerAnswerMs = 10000;
constexpr int managerStartMs = 30000;

// The managed windows from bottom to top, as the manager stacks them
// (_NET_CLIENT_LIST_STACKING); empty when it cannot be read.
std::vector<unsigned long> managedStacking();

} // namespace testsupport
