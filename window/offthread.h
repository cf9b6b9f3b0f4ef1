#pragma once

#include <functional>

// Runs work on a thread of its own and returns when it is done. Meanwhile the calling (UI)
// thread keeps turning its event loop, so the window repaints and its timers run, but takes
// no input from the user, who cannot start anything else half-way. For the long parts of
// opening and saving a large document (reading, parsing, writing, syncing to disk).
void runOffThread(const std::function<void()> &work);
