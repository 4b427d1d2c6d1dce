#pragma once

#include <functional>

namespace platform {

// Runs `handler` on the event loop when the process receives SIGTERM, SIGINT or SIGHUP, so that the
// program closes its window (and saves) instead of dying mid-way. Call once, after the application exists.
void onTerminationSignal(std::function<void()> handler);

} // namespace platform
