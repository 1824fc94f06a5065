// A simulated host with the probe plug-in loaded, and what the tests compare with.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host_sim.h"

namespace probe {

using hostabi::kEncodingUTF16;
using hostabi::kEncodingUTF8;
using hostabi::kEncodingWindowsLatin1;

inline std::unique_ptr<hostsim::Host> Load(hostsim::Settings settings = {}) {
  auto host = std::make_unique<hostsim::Host>(std::move(settings));
  EXPECT_TRUE(host->load(hostsim::Host::PluginPath("probe_binding"))) << host->problemReport();
  return host;
}

// A host whose version is `version`, or a host without "REALGetRBVersion" for a negative one.
inline hostsim::Settings HostOfVersion(double version) {
  hostsim::Settings settings;
  settings.version = version < 0 ? 0.0 : version;
  if (version < 0) settings.withheld.insert("REALGetRBVersion");
  return settings;
}

// What every test ends with: nothing the host could not take, every reference given back.
inline void ExpectCleanHost(const hostsim::Host& host) {
  EXPECT_EQ(host.problemReport(), "");
  EXPECT_EQ(host.ledgerReport(), "");
}

}  // namespace probe
