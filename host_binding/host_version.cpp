/*
 * Latches the host's first version answer behind a separate flag, so even 0.0 is never asked
 * again.
 */
#include "host_services.h"
#include "value_helpers.h"

namespace hostbinding {
namespace {
double gVersion = 0.0;
bool gNotYetAsked = true;
}  // namespace

double CachedHostVersion() {
  if (gNotYetAsked) {
    gVersion = host::REALGetRBVersion();
    gNotYetAsked = false;
  }
  return gVersion;
}

}  // namespace hostbinding
