// plughost: a command-line host for people, built on the simulated host.
#pragma once

#include <string>
#include <vector>

#include "host_sim.h"

namespace plughost {

struct Options {
  std::string plugin;
  double hostVersion = 2010.0;
  bool ide = false;
  bool json = false;
  bool markdown = false;
};

// A plug-in given as a path, or as a short name found beside plughost.
std::string ResolvePluginPath(const std::string& plugin);

int Inspect(const Options& options);
int Call(const Options& options, const std::string& name, const std::vector<std::string>& args);

// Bytes as x:HEX ("x:" for none).
std::string Hex(const std::string& bytes);

}  // namespace plughost
