// Host strings: exact layout, reference counts and the ledger's view of them.
#include <new>

#include "host_sim_impl.h"

namespace hostsim {

REALstring NewString(Host& host, const void* bytes, size_t count, uint32_t encoding,
                     std::string where) {
  auto s = std::make_unique<SimString>();
  // Exactly the layout's size: length byte, the text, two zero bytes. Nothing to spare, so a
  // plug-in that reads past the end shows under the address sanitizer.
  auto* buffer = new (std::nothrow) unsigned char[count + 3];
  if (buffer == nullptr) return nullptr;
  buffer[0] = static_cast<unsigned char>(count & 0xFF);
  if (bytes != nullptr && count != 0)
    std::memcpy(buffer + 1, bytes, count);
  else
    std::memset(buffer + 1, 0, count);
  buffer[count + 1] = 0;
  buffer[count + 2] = 0;
  s->record.refCount = 1;
  s->record.buffer = reinterpret_cast<Word>(buffer);
  SetEncoding(*s, encoding);
  s->record.byteCount = count;
  s->capacity = count;
  s->holders.push_back({std::move(where)});
  REALstring handle = &s->record;
  host.impl().strings.emplace(handle, std::move(s));
  return handle;
}

SimString* LiveString(Host& host, REALstring s) {
  auto it = host.impl().strings.find(s);
  return it == host.impl().strings.end() ? nullptr : it->second.get();
}

// The record's third word is the host's own. It holds an encoding here, but never the string's:
// a plug-in that took it for one would read UTF-8 as UTF-16 and the reverse, and show it.
void SetEncoding(SimString& s, uint32_t encoding) {
  s.encoding = encoding;
  s.record.hostPrivate =
      encoding == hostabi::kEncodingUTF16 ? hostabi::kEncodingUTF8 : hostabi::kEncodingUTF16;
}

static void FreeString(SimString* s) {
  delete[] reinterpret_cast<unsigned char*>(s->record.buffer);
}

void ReleaseString(Host& host, REALstring s, const char* service) {
  if (s == nullptr) return;
  SimString* live = LiveString(host, s);
  if (live == nullptr) {
    host.impl().overReleases.push_back(std::string(service) + " of a string that is not alive (" +
                                       DescribeCaller(host.impl()) + ")");
    host.addProblem(host.impl().overReleases.back());
    return;
  }
  live->holders.pop_back();
  live->record.refCount = live->holders.size();
  if (live->holders.empty()) {
    FreeString(live);
    host.impl().strings.erase(s);
  }
}

static std::string TextOf(const SimString& s) {
  size_t n = s.record.byteCount <= s.capacity ? s.record.byteCount : s.capacity;
  return std::string(reinterpret_cast<const char*>(s.record.buffer) + 1, n);
}

std::string Host::Bytes(REALstring s) {
  if (s == nullptr) return {};
  SimString* live = LiveString(Current(), s);
  if (live == nullptr) {
    Current().addProblem("reading a string that is not alive");
    return {};
  }
  if (live->record.byteCount > live->capacity)
    Current().addProblem("a string's byte count " + std::to_string(live->record.byteCount) +
                         " exceeds its buffer of " + std::to_string(live->capacity));
  return TextOf(*live);
}

StringRef Host::makeString(std::string_view bytes, uint32_t encoding) {
  return StringRef::Adopt(NewString(*this, bytes.data(), bytes.size(), encoding, "test"));
}

bool Host::isLiveString(REALstring s) const {
  return impl_->strings.count(s) != 0;
}

int Host::refCount(REALstring s) const {
  auto it = impl_->strings.find(s);
  return it == impl_->strings.end() ? 0 : static_cast<int>(it->second->holders.size());
}

StringRef::StringRef(const StringRef& other) : s_(other.s_) {
  if (s_ == nullptr) return;
  if (SimString* live = LiveString(Host::Current(), s_)) {
    live->holders.push_back({"test"});
    live->record.refCount = live->holders.size();
  }
}

StringRef::~StringRef() {
  if (s_ != nullptr && Host::HasCurrent())
    ReleaseString(Host::Current(), s_, "release by the test");
}

std::string StringRef::bytes() const {
  return Host::Bytes(s_);
}

uint32_t StringRef::encoding() const {
  const SimString* live =
      s_ != nullptr && Host::HasCurrent() ? LiveString(Host::Current(), s_) : nullptr;
  return live != nullptr ? live->encoding : 0;
}

int32_t StringRef::byteCount() const {
  return s_ == nullptr ? 0 : static_cast<int32_t>(s_->byteCount);
}

}  // namespace hostsim
