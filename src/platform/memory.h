#pragma once
// The process's memory as the system sees it.

namespace platform::memory {

// Gives the heap's free pages back to the system, after a large piece of work (a big request)
// whose many small blocks would otherwise keep them in the process.
void giveBackFreeMemory();

} // namespace platform::memory
