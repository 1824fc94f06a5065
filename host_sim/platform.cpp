// Loading libraries, naming addresses and handling files, per platform.
#include <cstdio>
#include <fstream>

#include "host_sim_impl.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace hostsim {

#if defined(_WIN32)

// Gives null on failure. The error number is fetched straight after the failing call, before
// another system call can replace it, and a caller that passes no string simply gets the null.
void* LoadModule(const std::string& path, std::string* error) {
  HMODULE m = LoadLibraryA(path.c_str());
  if (m == nullptr && error)
    *error = "LoadLibrary failed with error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(m);
}

void* FindSymbol(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void UnloadModule(void* module) {
  FreeLibrary(static_cast<HMODULE>(module));
}

// Names an address as file name plus offset from the module's base, so the text does not depend on
// where the module was loaded: base 0x10000000 and address 0x10001a2c end in "+0x1a2c". The lookup
// leaves the module's reference count alone, so describing an address never keeps a library
// loaded.
std::string DescribeAddress(const void* address) {
  HMODULE m = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCSTR>(address), &m))
    return "?";
  char name[MAX_PATH] = {};
  GetModuleFileNameA(m, name, MAX_PATH);
  std::string file = name;
  size_t slash = file.find_last_of("\\/");
  if (slash != std::string::npos) file = file.substr(slash + 1);
  char offset[32];
  std::snprintf(offset, sizeof offset, "+0x%lx",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address) -
                                           reinterpret_cast<uintptr_t>(m)));
  return file + offset;
}

std::string ExecutableDirectory() {
  char name[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, name, MAX_PATH);
  std::string file = name;
  size_t slash = file.find_last_of("\\/");
  return slash == std::string::npos ? "." : file.substr(0, slash);
}

static std::string TemporaryFolder() {
  char dir[MAX_PATH] = {};
  DWORD n = GetTempPathA(MAX_PATH, dir);
  // The system's path already ends in a backslash, so the fallback ends in one too and callers can
  // append a file name directly.
  return n == 0 ? std::string(".\\") : std::string(dir, n);
}

static unsigned long ProcessId() {
  return GetCurrentProcessId();
}

#else

void* LoadModule(const std::string& path, std::string* error) {
  // RTLD_NOW makes unresolved functions fail here instead of at their first call, and RTLD_LOCAL
  // keeps the library's symbols from resolving those of libraries loaded later.
  void* m = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m == nullptr && error) *error = dlerror();
  return m;
}

void* FindSymbol(void* module, const char* name) {
  return dlsym(module, name);
}

void UnloadModule(void* module) {
  dlclose(module);
}

std::string DescribeAddress(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "?";
  std::string file = info.dli_fname;
  size_t slash = file.find_last_of('/');
  if (slash != std::string::npos) file = file.substr(slash + 1);
  char offset[32];
  std::snprintf(offset, sizeof offset, "+0x%lx",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address) -
                                           reinterpret_cast<uintptr_t>(info.dli_fbase)));
  return file + offset;
}

std::string ExecutableDirectory() {
  char name[PATH_MAX] = {};
  // readlink writes no terminator, so the string below is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", name, sizeof name - 1);
  if (n <= 0) return ".";
  std::string file(name, static_cast<size_t>(n));
  size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? "." : file.substr(0, slash);
}

static std::string TemporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. The slash is added in either case, as CopyToTemporary appends
  // the name directly.
  return std::string(dir && *dir ? dir : "/tmp") + "/";
}

static unsigned long ProcessId() {
  return static_cast<unsigned long>(getpid());
}

#endif

// Process id and counter keep the names of simultaneous copies apart: the first copy of
// "x/plug.so" in process 41 ends in "hostsim-41-1-plug.so". `*to` is set even when the source
// cannot be opened.
bool CopyToTemporary(const std::string& from, std::string* to) {
  static unsigned long counter = 0;
  std::string base = from;
  size_t slash = base.find_last_of("\\/");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  *to = TemporaryFolder() + "hostsim-" + std::to_string(ProcessId()) + "-" +
        std::to_string(++counter) + "-" + base;
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::ofstream out(*to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  // False also for an empty source, because inserting no characters sets the stream's fail bit.
  return static_cast<bool>(out);
}

void RemoveFile(const std::string& path) {
  std::remove(path.c_str());
}

}  // namespace hostsim
