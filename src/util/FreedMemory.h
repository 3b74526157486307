#pragma once

namespace dh {

// Gives the memory the heap holds free back to the system. The C library
// keeps freed blocks for reuse and returns only the top of its heap to the
// system; a browser engine that lays out and paints page after page leaves
// the heap full of such holes, and a long batch grew by over 1 MB a page.
// Nothing happens where the library has no such call.
void ReleaseFreedHeap();

} // namespace dh
