// The find-file side of the test environment on the native build: the stand-in keeps the state.
#include "standin_find_control.h"
#include "test_environment.h"

namespace testenv {

void Environment::failWideFind(int skip) {
  standin::FailWideFindFrom(skip);
}

void Environment::withholdWideFindExport() {
  standin::WithholdWideFindExport(true);
}

void Environment::overfillFoundNames() {
  standin::OverfillFoundNames(true);
}

int Environment::wideFindFirstCalls() const {
  return standin::WideFindFirstCalls();
}

int Environment::narrowFindFirstCalls() const {
  return standin::NarrowFindFirstCalls();
}

int Environment::openSearches() const {
  return standin::OpenSearches();
}

int Environment::globalFreeCalls() const {
  return standin::GlobalFreeCalls();
}

}  // namespace testenv
