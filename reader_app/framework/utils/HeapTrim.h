#pragma once

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUORVEL_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEL_SANITIZER_ALLOCATOR 1
#endif

// Gives the pages freed blocks leave in the allocator's heaps back to the system. Under a
// sanitizer, whose allocator stands in for glibc's, glibc's heap may never have been set up, and
// trimming it reads its empty bins as chunks.
inline void trimHeap()
{
#ifndef QUORVEL_SANITIZER_ALLOCATOR
    malloc_trim(0);
#endif
}
