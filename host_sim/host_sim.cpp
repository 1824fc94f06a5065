// The host: lifetime, loading, problems and the ledger.
#include <cstdio>
#include <cstdlib>

#include "host_sim_impl.h"
#include "pictures.h"

namespace hostsim {
namespace {
// The host that the static functions work on. Each host remembers the one it displaced in
// previous_.
Host* gCurrent = nullptr;
}

// The host's own classes are set up first, and the host becomes current last.
Host::Host(Settings settings) : settings_(std::move(settings)), impl_(std::make_unique<Impl>()) {
  SimClass folderItem;
  folderItem.name = "FolderItem";
  impl_->classes.push_back(folderItem);
  RegisterDrawingClasses(*this);
  previous_ = gCurrent;
  gCurrent = this;
}

Host::~Host() {
  // Must come before the unloading below: the function addresses that plug-ins registered lead
  // into their modules and are dead once those are gone.
  DestroyEverything(*this);
  for (auto it = impl_->modules.rbegin(); it != impl_->modules.rend(); ++it) {
    if (it->handle) UnloadModule(it->handle);
    // Removed only after the unload, because Windows does not delete a library file that is still
    // loaded.
    if (!it->copyPath.empty()) RemoveFile(it->copyPath);
  }
  gCurrent = previous_;
}

// With no host alive this ends the process instead of returning; HasCurrent asks the same question
// without that.
Host& Host::Current() {
  if (gCurrent == nullptr) {
    std::fputs("hostsim: a host service was called with no host alive\n", stderr);
    std::abort();
  }
  return *gCurrent;
}

bool Host::HasCurrent() {
  return gCurrent != nullptr;
}

void Host::makeCurrent() {
  gCurrent = this;
}

// Each failure is recorded as a problem and also answered with false.
bool Host::load(const std::string& path) {
  LoadedModule m;
  m.path = path;
  std::string file = path;
  // The system loader hands back the module already loaded when asked for the same file again, and
  // its statics with it. A copy under another path gets statics of its own.
  if (settings_.freshCopy) {
    if (!CopyToTemporary(path, &m.copyPath)) {
      addProblem("cannot read plug-in " + path);
      return false;
    }
    file = m.copyPath;
  }
  std::string error;
  m.handle = LoadModule(file, &error);
  if (m.handle == nullptr) {
    if (!m.copyPath.empty()) RemoveFile(m.copyPath);
    addProblem("cannot load plug-in " + path + ": " + error);
    return false;
  }
  // Recorded before the entry point is looked up, so a library without REALPluginMain is still
  // listed by loadedModules, and the destructor unloads it and removes its copy.
  impl_->modules.push_back(m);
  WatchWindowCopies(m.handle);
  void* entry = FindSymbol(m.handle, "REALPluginMain");
  if (entry == nullptr) {
    addProblem("plug-in " + path + " has no REALPluginMain");
    return false;
  }
  attach(reinterpret_cast<void (*)(HostResolver)>(entry));
  return true;
}

// Resolve is static, so this host is made current while the plug-in registers itself. Afterwards
// the host that was current before is put back, even if that was none.
void Host::attach(void (*pluginMain)(HostResolver)) {
  Host* saved = gCurrent;
  gCurrent = this;
  pluginMain(&Host::Resolve);
  gCurrent = saved;
}

std::string Host::PluginPath(std::string_view shortName) {
#if defined(_WIN32)
  return ExecutableDirectory() + "\\" + std::string(shortName) + ".dll";
#else
  return ExecutableDirectory() + "/lib" + std::string(shortName) + ".so";
#endif
}

std::vector<void*> Host::loadedModules() const {
  std::vector<void*> out;
  for (const LoadedModule& m : impl_->modules) out.push_back(m.handle);
  return out;
}

double Host::effectiveVersion() const {
  return settings_.withheld.count("REALGetRBVersion") ? 0.0 : settings_.version;
}

void Host::addProblem(std::string text) {
  problems_.push_back(std::move(text));
}

std::string Host::problemReport() const {
  std::string out;
  for (const std::string& p : problems_) out += p + "\n";
  return out;
}

// Adds two separate counts, the one kept by name and the one from TableServiceCalls; a service
// never called gives 0.
int Host::serviceCalls(std::string_view service) const {
  auto it = impl_->serviceCalls.find(std::string(service));
  return (it == impl_->serviceCalls.end() ? 0 : it->second) + TableServiceCalls(*impl_, service);
}

int Host::resolverAsks(std::string_view service) const {
  auto it = impl_->resolverAsks.find(std::string(service));
  return it == impl_->resolverAsks.end() ? 0 : it->second;
}

// Gives one entry per holder, not per handle: a string held three times appears three times, each
// with its own place.
std::vector<LedgerEntry> Host::outstanding() const {
  std::vector<LedgerEntry> out;
  for (const auto& [handle, s] : impl_->strings) {
    // The text starts one byte into the buffer and is cut to 24 bytes. A byte count larger than
    // the capacity shows as "?", so the copy does not run past the buffer.
    std::string text = s->record.byteCount <= s->capacity
                           ? std::string(reinterpret_cast<const char*>(s->record.buffer) + 1,
                                         std::min<size_t>(s->record.byteCount, 24))
                           : std::string("?");
    for (const Holder& h : s->holders) out.push_back({handle, "string \"" + text + "\"", h.where});
  }
  for (const auto& [handle, o] : impl_->objects)
    for (const Holder& h : o->holders) out.push_back({handle, o->what, h.where});
  return out;
}

// A handle in the kept list hides all its outstanding entries, however many holders it has.
// Over-releases are listed regardless of that list.
std::string Host::ledgerReport(const std::vector<const void*>& kept) const {
  std::string out;
  for (const LedgerEntry& e : outstanding()) {
    bool isKept = false;
    for (const void* k : kept) isKept = isKept || k == e.handle;
    if (!isKept) out += "outstanding: " + e.what + ", taken by " + e.where + "\n";
  }
  for (const std::string& o : impl_->overReleases) out += "over-release: " + o + "\n";
  return out;
}

}  // namespace hostsim
