// Failure injection on the native build: the plug-ins' gates (plugin_failure_gates_native.cpp)
// count and fail their calls by the stand-in's plans.
#include "failable_calls.h"
#include "standin_failure_control.h"
#include "test_environment.h"

namespace testenv {

static_assert(kFailurePointCount <= standin::kFailurePoints);

void Environment::failAllocations(int first, int count) {
  standin::PlanFailures(kAllocationPoint, first, count);
}

void Environment::failCalls(std::string_view function, int first, int count) {
  standin::PlanFailures(FailurePointOf(function), first, count);
}

int Environment::allocations() const {
  return standin::FailurePointCalls(kAllocationPoint);
}

int Environment::calls(std::string_view function) const {
  return standin::FailurePointCalls(FailurePointOf(function));
}

int Environment::failuresGiven() const {
  return standin::FailuresGiven();
}

}  // namespace testenv
