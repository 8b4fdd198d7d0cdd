#pragma once

namespace quenlark::platform {

// Hands memory that the allocator holds free back to the system. A freed large block (a 2 MB
// document) otherwise keeps its pages in the process on some allocators. Costs a pass over the
// allocator's free lists: call it after large releases, not after every one.
void return_free_memory();

}  // namespace quenlark::platform
