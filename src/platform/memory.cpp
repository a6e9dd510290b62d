/*
 * Hands the heap's unused memory back to the system through glibc's malloc_trim.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace platform::memory {

// A pad of zero leaves no spare free space at the heap's top, and whether anything was released is
// ignored.
void giveBackFreeMemory()
{
    (void)::malloc_trim(0);
}

} // namespace platform::memory
