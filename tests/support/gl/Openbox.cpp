/*
 * Starts openbox on the test's display and waits until its startup command creates a file in a
 * temporary folder, which is the sign that it manages windows. The destructor stops it.
 * managedStacking reads the root window's stacking list through xprop and turns its hexadecimal
 * ids into numbers.
 */
#include "support/gl/Openbox.h"

#include "platform/shell/RunProgram.h"
#include "support/ProgramRun.h"
#include "support/gl/GlTestHelpers.h"

#include <QFileInfo>

#include <sstream>

namespace testsupport {

Openbox::Openbox()
{
    if (platform::FindProgram("openbox").empty()) {
        why_ = "openbox is not installed";
        return;
    }
    const QString ready = folder_.filePath("ready");
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // openbox runs the --startup command only once it is up, so the ready file appears no earlier
    // than window management begins.
    process_.start("openbox", {"--sm-disable", "--startup", "touch " + ready});
    // A timeout only sets why_. The process keeps running and the destructor still stops it.
    if (!waitUntil([&] { return QFileInfo::exists(ready); }, managerStartMs))
        why_ = "openbox did not start on this display within " + std::to_string(managerStartMs / 1000) + " s";
}

Openbox::~Openbox()
{
    process_.terminate();
    // kill follows only when terminate has not ended it within 3 s; the second wait then reaps it.
    if (!process_.waitForFinished(3000))
        process_.kill();
    process_.waitForFinished(3000);
}

std::vector<unsigned long> managedStacking()
{
    std::string output;
    if (runProgram({"xprop", "-root", "-notype", "_NET_CLIENT_LIST_STACKING"}, &output) != 0)
        return {};
    // "_NET_CLIENT_LIST_STACKING: window id # 0x400007, 0x600007"
    const std::size_t hash = output.find('#');
    if (hash == std::string::npos)
        return {};
    std::istringstream list(output.substr(hash + 1));
    std::vector<unsigned long> windows;
    std::string item;
    // stoul with base 16 skips each item's leading space, takes the 0x prefix, and stops at the
    // trailing newline.
    while (std::getline(list, item, ','))
        windows.push_back(std::stoul(item, nullptr, 16));
    return windows;
}

} // namespace testsupport
