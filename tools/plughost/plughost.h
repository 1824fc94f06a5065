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
  // --markdown: the descriptions file; empty for the one beside the page.
  std::string descriptions;
  // call: the screen size the plug-in is told instead of the system's, and whether to show every
  // record SendInput receives.
  bool screenGiven = false;
  int screenWidth = 0;
  int screenHeight = 0;
  bool showInput = false;
};

// A plug-in given as a path, or as a short name found beside plughost.
std::string ResolvePluginPath(const std::string& plugin);

int Inspect(const Options& options);
// inspect --markdown: the reference page, merged with one description per member.
int Markdown(const Options& options);
// plughost list FOLDER [--sort modification|creation] [--json]
int List(const std::vector<std::string>& args);
// plughost demo flipbook [--out DIR] [--frames N] [--sprites N] [--depth 8|16|32]
int Demo(const std::vector<std::string>& args);
// plughost demo flipbook --window [...]: the demo in a real window, played with the keyboard
// (demo_window.cpp).
bool WantsWindow(const std::vector<std::string>& args);
int DemoWindow(const std::vector<std::string>& args);
int Call(const Options& options, const std::string& name, const std::vector<std::string>& args);

// Bytes as x:HEX ("x:" for none).
std::string Hex(const std::string& bytes);
// Text as a JSON string literal.
std::string JsonString(const std::string& text);

}  // namespace plughost
