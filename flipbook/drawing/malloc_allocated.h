// The base of every object the plug-in makes with new: its memory comes from malloc, so that no
// allocation on a path the host can reach goes through the global operator new, whose failure
// throws (and on some runtimes ends the process even in its nothrow form). Only the nothrow form
// exists, so `new T` without it does not compile.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace flipbook {

struct MallocAllocated {
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size);
  }
  static void operator delete(void* memory) noexcept { std::free(memory); }
  static void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
};

}  // namespace flipbook
