// The test environment on the native build: the stand-in keeps the state itself.
#include <stdexcept>

#include "frame_controls.h"
#include "standin_control.h"
#include "standin_failure_control.h"
#include "standin_find_control.h"
#include "test_environment.h"

namespace testenv {
namespace {
// Raised once the constructor's check has passed and lowered at the end of the destructor. It has
// no lock, so environments are to be made and destroyed on one thread.
bool gEnvironmentLive = false;

void Defaults() {
  standin::ClearDebugOutput();
  standin::ResetGlobalAlloc();
  standin::ResetUser32();
  standin::ResetFindControls();
  ResetFrameControls();
  standin::ResetFailurePlans();
}
}  // namespace

Environment::Environment() {
  // Thrown before anything is reset, so a refused second environment leaves the live one's
  // controls as they are.
  if (gEnvironmentLive) throw std::logic_error("only one testenv::Environment at a time");
  gEnvironmentLive = true;
  Defaults();
  standin::SetInputDelivered(false);  // input is recorded, not delivered, unless forwarded
}

Environment::~Environment() {
  // Resets on the way out as well, so failures planned by one test don't reach code that runs
  // after it.
  Defaults();
  gEnvironmentLive = false;
}

std::vector<std::string> Environment::debugOutput() const {
  return standin::DebugOutput();
}

void Environment::clearDebugOutput() {
  standin::ClearDebugOutput();
}

void Environment::failGlobalAlloc(int skip, int count) {
  standin::FailGlobalAllocCalls(skip, count);
}

void Environment::failGlobalAllocOfSize(size_t bytes) {
  standin::FailGlobalAllocOfSize(bytes);
}

int Environment::globalAllocCalls() const {
  return standin::GlobalAllocCalls();
}

}  // namespace testenv
