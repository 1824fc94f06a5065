// Loading a build of the stand-in on its own, for the tools that compare two builds call by call:
// each build is opened with its own symbols first, so that its calls stay inside it.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace standin_tools {

// The library at path, or the process ends with dlopen's message (status 2).
inline void* OpenStandin(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    std::exit(2);
  }
  return library;
}

// One function of it, or the process ends naming it (status 2).
template <class F>
void Find(void* library, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(library, name));
  if (*out == nullptr) {
    std::fprintf(stderr, "%s: %s\n", name, dlerror());
    std::exit(2);
  }
}

}  // namespace standin_tools
