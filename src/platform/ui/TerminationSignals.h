#pragma once

#include <functional>

namespace platform {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, a kill, Ctrl+C in the terminal, a closed
// terminal) into the program's way out on the event loop: `first` runs (the program writes
// its settings there, before anything on the way out could wait), then every window is closed
// (a question takes its safe answer, a progress window stops its work) and every event loop
// ends, nested ones included, whatever a window says to its close. Call once, after the
// application object exists.
void quitOnTerminationSignals(std::function<void()> first = {});

} // namespace platform
