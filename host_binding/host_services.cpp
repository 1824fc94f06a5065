/*
 * Each wrapper generated from HOST_SERVICES indexes one slot array by its Service value, and
 * Lookup fills that slot through the resolver held here. Names, slots and enumerators come from
 * the same list, so their order cannot drift apart. SetResolver must run first; until then every
 * wrapper returns without calling anything.
 */
#include "host_services.h"

namespace {

HostResolver gResolver = nullptr;
HostFunction gCache[static_cast<int>(host::Service::Count)];

const char* const kServiceNames[] = {
#define HOST_SERVICE_NAME(result, name, params, args) #name,
    HOST_SERVICES(HOST_SERVICE_NAME)
#undef HOST_SERVICE_NAME
};

HostFunction Lookup(host::Service service) {
  HostFunction& slot = gCache[static_cast<int>(service)];
  if (slot == nullptr && gResolver != nullptr)
    slot = gResolver(kServiceNames[static_cast<int>(service)]);
  return slot;
}

}  // namespace

namespace hostbinding {

void SetResolver(HostResolver resolver) {
  gResolver = resolver;
  // Pointers obtained from the previous resolver would otherwise go on being called.
  for (HostFunction& slot : gCache) slot = nullptr;
}

}  // namespace hostbinding

bool host::Resolve(Service service) {
  return Lookup(service) != nullptr;
}

#define HOST_SERVICE_DEFINE(result, name, params, args)                        \
  result host::name params {                                                   \
    auto fn = reinterpret_cast<result(*) params>(Lookup(host::Service::name)); \
    if (fn == nullptr) return result();                                        \
    return fn args;                                                            \
  }
HOST_SERVICES(HOST_SERVICE_DEFINE)
#undef HOST_SERVICE_DEFINE
