/*
 * Stores the host's resolver before registering the version and then the plug-in.
 */
#include "host_services.h"
#include "registration.h"

PLUGIN_EXPORT void REALPluginMain(HostResolver resolver) {
  hostbinding::SetResolver(resolver);
  host::RegisterPluginVersion(9);
  PluginRegister();
}
