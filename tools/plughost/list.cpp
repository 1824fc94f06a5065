// plughost list: a folder listed through a FileListZVK object, with every query's answer for
// each entry.
#include <cstdio>
#include <cstring>
#include <sstream>

#include "plughost.h"

namespace plughost {
namespace {

using hostsim::ObjectRef;
using hostsim::StringRef;

// Returns the exit code as well, so that List can leave with a single return statement.
int ListUsage() {
  std::fputs("usage: plughost list FOLDER [--sort modification|creation] [--json]\n", stderr);
  return 2;
}

// Text for people and for JSON: names tagged Windows-1252 are shown as UTF-8.
std::string Utf8Of(const StringRef& s) {
  // Text with another encoding tag is passed through byte for byte, without a check that it is
  // UTF-8.
  if (s.encoding() != hostabi::kEncodingWindowsLatin1) return s.bytes();
  // Covers bytes 0x80 to 0x9F, where Windows-1252 departs from Latin-1. The five bytes it leaves
  // undefined keep their own number, for example 0x81.
  static const char16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                                     0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
  std::string out;
  // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and miss
  // the range test below.
  for (unsigned char c : s.bytes()) {
    const char32_t cp = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // Two bytes: 0xE9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // Three bytes are the longest form needed, as the table holds 16-bit values: byte 0x80 maps
      // to 0x20AC and becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Seconds since 1904-01-01 as UTC text. Dates before 1904 come as 2^64 minus their distance.
std::string UtcText(double seconds) {
  long double s = seconds;
  // From 2^63 up the value stands for a negative one, so 2^64 - 4096 becomes -4096. This also
  // brings it into the range of long long before the cast.
  if (s >= 9223372036854775808.0L) s -= 18446744073709551616.0L;
  const long long whole = static_cast<long long>(s);
  long long days = whole / 86400, rest = whole % 86400;
  // Division truncates towards zero, so a negative time needs a borrowed day: -4096 gives days 0
  // and rest -4096, then day -1 and rest 82304, which is 1903-12-31 22:51:44.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days since 1904-01-01 to a civil date (days since 1970 first).
  long long z = days - 24107 + 719468;
  // Eras are 400 years of 146097 days, counted from 1 March of year 0. The adjustment for negative
  // z makes the division round down, so doe stays within 0 to 146096.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. Day 0 has z 695361, so era 4, doe 110973 and
  // yoe 303.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, which puts the leap day at the end of the year. Day 0 goes on
  // with doy 306, mp 10 and day 1.
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year that began the March before, hence the 1: 303 + 1600 +
  // 1 is 1904.
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld UTC", year, month,
                day, rest / 3600, rest / 60 % 60, rest % 60);
  return text;
}

// Seventeen significant digits are enough to read the same double back.
std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A Linux path names the same place as its Z: form, as under Wine.
std::string HostPath(const std::string& folder) {
#if defined(_WIN32)
  return folder;
#else
  // Only a path from the root is rewritten: /home/a becomes Z:\home\a, while a relative path keeps
  // its slashes.
  if (folder.empty() || folder[0] != '/') return folder;
  std::string out = "Z:" + folder;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
#endif
}

}  // namespace

int List(const std::vector<std::string>& args) {
  std::string folder, sort;
  bool json = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--sort" && i + 1 < args.size()) {
      // Steps over the value too. A --sort at the very end fails the length test above and, as it
      // begins with dashes, ends in the usage text.
      sort = args[++i];
      if (sort != "modification" && sort != "creation") return ListUsage();
    } else if (folder.empty() && args[i].rfind("--", 0) != 0) {
      folder = args[i];
    } else {
      return ListUsage();
    }
  }
  if (folder.empty()) return ListUsage();

  hostsim::Host host;
  if (!host.load(ResolvePluginPath("folderscope"))) {
    std::fprintf(stderr, "plughost: %s", host.problemReport().c_str());
    return 1;
  }
  std::ostringstream o;
  {
    // Both references live in this inner block, so they are gone before the ledger is read below.
    ObjectRef list = host.newInstance("FileListZVK");
    ObjectRef item = host.makeFolderItem(HostPath(folder));
    host.callMethod<void>(list.get(), "Constructor", item);
    // Sorting comes before the queries, so one order holds for all the indexes printed. Without
    // --sort neither call is made.
    if (sort == "modification") host.callMethod<void>(list.get(), "SortByModificationDate");
    if (sort == "creation") host.callMethod<void>(list.get(), "SortByCreationDate");

    // Reads a property straight from the instance's memory, taking its registered parameter as a
    // byte offset. The result is null for an unregistered name, and the uses below dereference it
    // at once, so both names must match the registration exactly.
    const hostsim::ClassInfo* info = host.registry().findClass("FileListZVK");
    auto field = [&](const char* name) {
      for (const hostsim::PropertyInfo& p : info->properties)
        if (p.name == name) return host.instanceData(list.get()) + p.parameter;
      return static_cast<unsigned char*>(nullptr);
    };
    const bool ok = *field("OK") != 0;
    int32_t count = 0;
    // Copied bytewise, which needs no alignment of the field.
    std::memcpy(&count, field("Count"), sizeof count);

    if (json)
      o << "{\"folder\":" << JsonString(HostPath(folder)) << ",\"ok\":" << (ok ? "true" : "false")
        << ",\"count\":" << count << ",\"entries\":[";
    else
      o << "OK " << (ok ? "true" : "false") << "\nCount " << count << "\n";
    for (int32_t i = 0; i < count; ++i) {
      const std::string name = Utf8Of(host.callMethod<StringRef>(list.get(), "Name", i));
      const std::string display = Utf8Of(host.callMethod<StringRef>(list.get(), "DisplayName", i));
      const bool visible = host.callMethod<bool>(list.get(), "Visible", i);
      const bool directory = host.callMethod<bool>(list.get(), "Directory", i);
      // Unsigned, so that a set top bit does not print as a negative number in the JSON.
      const auto attributes =
          static_cast<uint32_t>(host.callMethod<int32_t>(list.get(), "WinFileAttributes", i));
      const double physical = host.callMethod<double>(list.get(), "PhysicalDataLength", i);
      const double logical = host.callMethod<double>(list.get(), "LogicalDataLength", i);
      const struct {
        const char* key;
        double value;
      } dates[] = {{"creationDate", host.callMethod<double>(list.get(), "CreationDate", i)},
                   {"modificationDate", host.callMethod<double>(list.get(), "ModificationDate", i)},
                   {"lastAccessDate", host.callMethod<double>(list.get(), "LastAccessDate", i)}};
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", attributes);
      if (json) {
        o << (i ? "," : "") << "\n{\"index\":" << i << ",\"name\":" << JsonString(name)
          << ",\"displayName\":" << JsonString(display)
          << ",\"visible\":" << (visible ? "true" : "false")
          << ",\"directory\":" << (directory ? "true" : "false") << ",\"attributes\":" << attributes
          << ",\"physicalDataLength\":" << Number(physical)
          << ",\"logicalDataLength\":" << Number(logical);
        // Each date appears twice, as the raw number and as text under the same key with UTC
        // added.
        for (const auto& d : dates)
          o << ",\"" << d.key << "\":" << Number(d.value) << ",\"" << d.key
            << "UTC\":" << JsonString(UtcText(d.value));
        o << "}";
      } else {
        // The display name is shown only where it differs from the name.
        o << "[" << i << "] " << JsonString(name)
          << (display != name ? " display " + JsonString(display) : "")
          << (directory ? " directory" : " file") << (visible ? "" : " hidden") << " attributes "
          << hex << " length " << Number(physical) << "/" << Number(logical) << "\n";
        for (const auto& d : dates)
          o << "      " << d.key << " " << Number(d.value) << " (" << UtcText(d.value) << ")\n";
      }
    }
    if (json) o << "\n]}\n";
  }
  std::fputs(o.str().c_str(), stdout);
  // The listing is already out by now. Unlike in Inspect, an unbalanced ledger alone is enough for
  // a result of 1.
  const std::string problems = host.problemReport() + host.ledgerReport();
  if (!problems.empty()) {
    std::fprintf(stderr, "plughost: %s", problems.c_str());
    return 1;
  }
  return 0;
}

}  // namespace plughost
