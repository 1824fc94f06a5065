// Failure points by name, for both builds.
#include <stdexcept>
#include <string>

#include "failable_calls.h"
#include "test_environment.h"

namespace testenv {

// Compares the given name with each function name the FAILABLE_CALLS list expands to and returns
// the matching kCallPoint_ constant; an unlisted name throws std::invalid_argument, so a misspelt
// one cannot pass unnoticed.
int FailurePointOf(std::string_view function) {
#define TESTENV_POINT_OF(dll, result, name, params, args, failure, error) \
  if (function == #name) return kCallPoint_##name;
  FAILABLE_CALLS(TESTENV_POINT_OF)
#undef TESTENV_POINT_OF
  throw std::invalid_argument("no failure point for " + std::string(function) +
                              " (tests/support/failable_calls.h lists them)");
}

}  // namespace testenv
