// The plug-in's side of the host: a typed wrapper for every host service. A service is resolved
// on first use and cached; while the host lacks it, each use asks again, skips the call and
// yields the zero of its result type.
#pragma once

#include "host_abi.h"

namespace host {

enum class Service {
#define HOST_SERVICE_ID(result, name, params, args) name,
  HOST_SERVICES(HOST_SERVICE_ID)
#undef HOST_SERVICE_ID
      Count
};

#define HOST_SERVICE_DECLARE(result, name, params, args) result name params;
HOST_SERVICES(HOST_SERVICE_DECLARE)
#undef HOST_SERVICE_DECLARE

// Resolves a service now (if not yet cached) and tells whether the host has it.
bool Resolve(Service service);

}  // namespace host

namespace hostbinding {

// Kept by REALPluginMain before anything else runs.
void SetResolver(HostResolver resolver);

}  // namespace hostbinding
