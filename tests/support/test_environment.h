// The Win32 environment as the code under test sees it, steered the same way on both builds:
// natively through the stand-in's own state, on Windows by redirecting the imports of the test
// executable and of every plug-in it loads (from the start of the program, so plug-ins loaded
// before an Environment was made are covered as well).
//
// One Environment at a time. It starts clean (no debug output, no planned failures, counts at
// zero) and puts the defaults back when it goes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testenv {

class Environment {
 public:
  Environment();
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  // OutputDebugStringA: the texts written since the environment was made or last cleared,
  // oldest first; a null text reads as "".
  std::vector<std::string> debugOutput() const;
  void clearDebugOutput();

  // GlobalAlloc: after `skip` further calls, the next `count` calls fail with
  // ERROR_NOT_ENOUGH_MEMORY. A new plan replaces the previous one.
  void failGlobalAlloc(int skip, int count);
  // Every GlobalAlloc of exactly `bytes` fails, for the rest of the environment's life.
  void failGlobalAllocOfSize(size_t bytes);
  // GlobalAlloc calls seen since the environment was made, failed ones included.
  int globalAllocCalls() const;
};

}  // namespace testenv
