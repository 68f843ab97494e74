#pragma once

#include "support/FileContents.h"

#include <sstream>

namespace testsupport {

// How long the calling thread has been ready to run while the machine ran others, in ns:
// timing checks leave it out, as the doing of a loaded machine rather than of the code.
inline long long runQueueWaitNs()
{
    std::istringstream stats(readFile("/proc/thread-self/schedstat"));
    long long runningNs = 0, waitingNs = 0;
    stats >> runningNs >> waitingNs;
    return waitingNs;
}

} // namespace testsupport
