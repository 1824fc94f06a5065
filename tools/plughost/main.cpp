/*
 * Turns the command line into one call to a plughost function and passes that function's result
 * back as the exit status. On Windows, wmain first rebuilds the arguments as UTF-8; elsewhere main
 * hands them on untouched, and both end in Run. List and Demo receive their raw arguments, while
 * inspect and call have theirs sorted into one Options value. A command line that Run cannot
 * accept goes to Usage, which prints the help on stderr and gives status 2.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plughost.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

int Usage() {
  std::fputs(
      "usage: plughost inspect PLUGIN [--host-version V] [--ide] [--json]\n"
      "       plughost inspect PLUGIN --markdown [--descriptions FILE]\n"
      "                       (FILE: default docs/reference/PLUGIN.descriptions)\n"
      "       plughost call PLUGIN NAME [ARG...] [--screen WxH] [--show-input]\n"
      "                                            (NAME: Method or Module.Method)\n"
      "       plughost list FOLDER [--sort modification|creation] [--json]\n"
      "       plughost demo flipbook [--out DIR] [--frames N] [--sprites N] [--depth 8|16|32]\n"
      "       plughost demo flipbook --window [--out DIR] [--frame-speed N] [--sprites N]\n"
      "                       [--timeout SECONDS] [--screenshot FILE]   (Windows build)\n"
      "PLUGIN is a path or a short name found beside plughost: veilbox, flipbook, folderscope, "
      "puppetry.\n"
      "Arguments: Integer decimal or 0x-hex; Double; Boolean true/false; String x:HEX, nil or "
      "text.\n",
      stderr);
  return 2;
}

// WxH, two whole numbers of pixels.
bool ParseScreenSize(const char* text, plughost::Options* options) {
  // Base 10 keeps the x as a separator: "0x600" reads as 0 by 600, not as a hex number. Values too
  // large for long come back clamped to its limits, so the range check rejects them too.
  char* end = nullptr;
  const long width = std::strtol(text, &end, 10);
  if (end == text || (*end != 'x' && *end != 'X') || width < 0 || width > 1000000) return false;
  const char* heightText = end + 1;
  const long height = std::strtol(heightText, &end, 10);
  // The height must end the text, so "800x600px" fails. Options are written only after both
  // numbers pass.
  if (end == heightText || *end != 0 || height < 0 || height > 1000000) return false;
  options->screenWidth = static_cast<int>(width);
  options->screenHeight = static_cast<int>(height);
  options->screenGiven = true;
  return true;
}

}  // namespace

int Run(int argc, char** argv) {
  // Guarantees argv[2], which every command below relies on.
  if (argc < 3) return Usage();
  if (std::strcmp(argv[1], "list") == 0) return plughost::List({argv + 2, argv + argc});
  if (std::strcmp(argv[1], "demo") == 0) return plughost::Demo({argv + 2, argv + argc});
  std::string command = argv[1];
  plughost::Options options;
  options.plugin = argv[2];
  std::vector<std::string> rest;
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    // When the value is missing, this test fails and the option falls through to the inspect
    // branch that prints the usage.
    if (command == "inspect" && a == "--host-version" && i + 1 < argc) {
      char* end = nullptr;
      options.hostVersion = std::strtod(argv[++i], &end);
      if (end == nullptr || *end != 0) return Usage();
    } else if (command == "inspect" && a == "--ide") {
      options.ide = true;
    } else if (command == "inspect" && a == "--json") {
      options.json = true;
    } else if (command == "inspect" && a == "--markdown") {
      options.markdown = true;
    } else if (command == "inspect" && a == "--descriptions" && i + 1 < argc) {
      options.descriptions = argv[++i];
    } else if (command == "inspect") {
      return Usage();
    } else if (command == "call" && a == "--show-input") {
      options.showInput = true;
    } else if (command == "call" && a == "--screen") {
      if (i + 1 >= argc || !ParseScreenSize(argv[++i], &options)) return Usage();
    } else {
      // For call, whatever is not an option is kept in order: the first such word is the method's
      // name, the others its arguments.
      rest.push_back(a);
    }
  }
  if (command == "inspect") {
    // --markdown takes precedence when --json is given as well.
    return options.markdown ? plughost::Markdown(options) : plughost::Inspect(options);
  }
  if (command == "call") {
    if (rest.empty()) return Usage();
    std::string name = rest.front();
    rest.erase(rest.begin());
    return plughost::Call(options, name, rest);
  }
  return Usage();
}

#if defined(_WIN32)
// The arguments as UTF-8, from the wide command line: main's would come in the ANSI code page,
// which has no room for most characters of a path or a text.
int wmain(int argc, wchar_t** wideArgv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    // The length -1 means null-terminated input, so the size counts the terminator; 0 means the
    // conversion failed.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wideArgv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(size > 0 ? static_cast<size_t>(size) : 1, '\0');
    if (size > 0)
      WideCharToMultiByte(CP_UTF8, 0, wideArgv[i], -1, arg.data(), size, nullptr, nullptr);
    // Drops the counted terminator; a failed conversion becomes an empty argument, which keeps the
    // later ones in position.
    arg.resize(std::strlen(arg.c_str()));
    args.push_back(std::move(arg));
  }
  std::vector<char*> argv;
  // Pointers are taken only once args is complete, since its growth could move the strings, and
  // args must outlive Run.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return Run(argc, argv.data());
}
#else
int main(int argc, char** argv) {
  return Run(argc, argv);
}
#endif
