// Windows functions found by library and function name.
#include "probe_host.h"

namespace {

using hostsim::StringRef;

TEST(LoadLibraryFunction, FindsGlobalAllocInKernel32) {
  auto host = probe::Load();
  for (const char* library : {"KERNEL32", "kernel32.dll"}) {
    SCOPED_TRACE(library);
    StringRef name = host->makeString(library);
    StringRef function = host->makeString("GlobalAlloc");
    EXPECT_TRUE(host->callGlobal<bool>("ProbeFindFunction", name, function));
    // What was found allocates zero-filled global blocks: it is GlobalAlloc.
    EXPECT_EQ(host->callGlobal<int32_t>("ProbeAllocateThrough", name, function, 100), 100);
    // A request for zero bytes yields a block of one byte, a trait of GlobalAlloc that helps to
    // tell it from another allocator.
    EXPECT_EQ(host->callGlobal<int32_t>("ProbeAllocateThrough", name, function, 0), 1);
  }
  probe::ExpectCleanHost(*host);
}

struct MissingCase {
  const char* label;
  const char* library;  // null: nil
  const char* function;
};

// Each row has one thing wrong and the rest valid, so a failure points to the single cause named
// in its label.
const MissingCase kMissing[] = {
    {"unknown library", "no_such_library_xyz.dll", "GlobalAlloc"},
    {"unknown function", "KERNEL32", "NoSuchFunction"},
    {"function names are case-sensitive", "KERNEL32", "globalalloc"},
    {"nil library", nullptr, "GlobalAlloc"},
    {"nil function", "KERNEL32", nullptr},
};

TEST(LoadLibraryFunction, NullForWhatIsNotThere) {
  auto host = probe::Load();
  for (const MissingCase& c : kMissing) {
    SCOPED_TRACE(c.label);
    // A null in the table becomes a default StringRef, which reaches the plug-in as nil and not as
    // an empty string.
    StringRef library = c.library ? host->makeString(c.library) : StringRef();
    StringRef function = c.function ? host->makeString(c.function) : StringRef();
    // The same probe answers true for GlobalAlloc in the test above, so false here is due to the
    // row's names and not to a probe that always fails.
    EXPECT_FALSE(host->callGlobal<bool>("ProbeFindFunction", library, function));
  }
  probe::ExpectCleanHost(*host);
}

}  // namespace
