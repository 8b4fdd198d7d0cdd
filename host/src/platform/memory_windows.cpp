#include <malloc.h>

#include "platform/memory.hpp"

namespace quenlark::platform {

void return_free_memory() {
  // Gives the C runtime heap's free blocks back to the system heap.
  _heapmin();
}

}  // namespace quenlark::platform
