// Host strings: exact layout, reference counts, their buffers and the ledger's view of them.
#include <mutex>
#include <new>
#include <vector>

#include "host_sim_impl.h"

namespace hostsim {

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define HOSTSIM_EXACT_BUFFERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTSIM_EXACT_BUFFERS 1
#endif
#endif

// The buffer for a string of count bytes: length byte, the text, two zero bytes.
size_t LayoutBytes(size_t count) {
  return count + 3;
}

#if defined(HOSTSIM_EXACT_BUFFERS)

// Under the address sanitizer every buffer is exactly the layout's size and freed at once, so that
// a plug-in that reads past the end, or reads a string it gave back, shows at the first byte.
unsigned char* TakeBuffer(size_t count) {
  return new (std::nothrow) unsigned char[LayoutBytes(count)];
}
void GiveBackBuffer(unsigned char* buffer, size_t) {
  delete[] buffer;
}

#else

// Large buffers given back are kept for the next strings of about their size, as a host's own
// allocator keeps them. A fresh block of a megabyte is a fresh mapping on some heaps (Wine's maps
// every block above half a megabyte and unmaps it when it is freed), and the first write to each
// of its pages then faults: a program that builds such strings in a loop would pay that on every
// string. Large buffers are whole pages, so that one size of string always reuses its block.
constexpr size_t kPooledFrom = 64 * 1024;
constexpr size_t kPage = 4096;
constexpr size_t kPoolBlocks = 8;
constexpr size_t kPoolBytes = size_t{64} << 20;

size_t BlockBytes(size_t count) {
  const size_t n = LayoutBytes(count);
  return n < kPooledFrom ? n : (n + kPage - 1) / kPage * kPage;
}

struct FreeBlock {
  unsigned char* block;
  size_t bytes;
};

struct BufferPool {
  std::mutex lock;
  std::vector<FreeBlock> blocks;  // oldest first
  size_t bytes = 0;
  ~BufferPool() {
    for (const FreeBlock& b : blocks) delete[] b.block;
  }
};

BufferPool& Pool() {
  static BufferPool pool;
  return pool;
}

unsigned char* TakeBuffer(size_t count) {
  const size_t wanted = BlockBytes(count);
  if (wanted >= kPooledFrom) {
    BufferPool& pool = Pool();
    std::lock_guard<std::mutex> hold(pool.lock);
    // The smallest block that fits, and none more than twice the size asked for.
    auto best = pool.blocks.end();
    for (auto it = pool.blocks.begin(); it != pool.blocks.end(); ++it)
      if (it->bytes >= wanted && it->bytes / 2 <= wanted &&
          (best == pool.blocks.end() || it->bytes < best->bytes))
        best = it;
    if (best != pool.blocks.end()) {
      unsigned char* block = best->block;
      pool.bytes -= best->bytes;
      pool.blocks.erase(best);
      return block;
    }
  }
  return new (std::nothrow) unsigned char[wanted];
}

// count: the text bytes the buffer was made for; its block is at least BlockBytes(count).
void GiveBackBuffer(unsigned char* buffer, size_t count) {
  const size_t bytes = BlockBytes(count);
  if (bytes >= kPooledFrom && bytes <= kPoolBytes / 4) {
    BufferPool& pool = Pool();
    std::lock_guard<std::mutex> hold(pool.lock);
    while (!pool.blocks.empty() &&
           (pool.blocks.size() >= kPoolBlocks || pool.bytes + bytes > kPoolBytes)) {
      delete[] pool.blocks.front().block;
      pool.bytes -= pool.blocks.front().bytes;
      pool.blocks.erase(pool.blocks.begin());
    }
    pool.blocks.push_back({buffer, bytes});
    pool.bytes += bytes;
    return;
  }
  delete[] buffer;
}

#endif

}  // namespace

REALstring NewString(Host& host, const void* bytes, size_t count, uint32_t encoding,
                     std::string where) {
  auto s = std::make_unique<SimString>();
  unsigned char* buffer = TakeBuffer(count);
  if (buffer == nullptr) return nullptr;
  buffer[0] = static_cast<unsigned char>(count & 0xFF);
  // Without bytes the text is the caller's to fill (REALBuildString (nil, count)), and is left as
  // it is, as a host's allocator leaves it; the zeros after it are the layout's.
  if (bytes != nullptr && count != 0) std::memcpy(buffer + 1, bytes, count);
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

static void FreeStringBuffer(SimString* s) {
  GiveBackBuffer(reinterpret_cast<unsigned char*>(s->record.buffer), s->capacity);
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
    FreeStringBuffer(live);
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
