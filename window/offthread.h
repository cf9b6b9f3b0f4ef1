#pragma once

#include <functional>

// Runs work on a thread of its own and returns when it is done. Meanwhile the calling (UI)
// thread keeps turning its event loop, so the window repaints and its timers run, but takes
// no input from the user, who cannot start anything else half-way. For the long parts of
// opening and saving a large document (reading, parsing, writing, syncing to disk).
// slow, when given, runs on the calling thread once the work has taken slowAfterMs: to say
// what is going on; done, if slow ran, when the work has ended.
constexpr int slowAfterMs = 300;
void runOffThread(const std::function<void()> &work, const std::function<void()> &slow = {},
                  const std::function<void()> &done = {});
