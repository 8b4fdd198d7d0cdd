#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#include "platform/memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quenlark::platform {

void return_free_memory() {
#if defined(__GLIBC__)
  // glibc keeps freed heap pages mapped, in every thread's arena, until asked.
  malloc_trim(0);
#endif
}

}  // namespace quenlark::platform
