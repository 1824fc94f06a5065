#include "collision_boxes.h"

#include "cpu_features.h"

#if defined(PLUGINS_X86)
#include <immintrin.h>
#endif

namespace flipbook {
namespace {

// One branch for all: which side of A a member lies on is a coin toss that a branch for each
// side would mispredict half the time.
int32_t NextPartnerPlain(const CollisionBoxes& b, int32_t from, const CollisionBox& box,
                         int32_t sameGroup) {
  const int32_t left = box.left, top = box.top, right = box.right, bottom = box.bottom;
  for (int32_t j = from; j >= 0; --j) {
    const int32_t group = b.group[j];
    const bool apart = (group == 0) | (group == sameGroup) | (b.left[j] > right) |
                       (left > b.right[j]) | (b.top[j] > bottom) | (top > b.bottom[j]);
    if (!apart) return j;
  }
  return -1;
}

#if defined(PLUGINS_X86)
#define WIDE PLUGINS_TARGET("avx2")

WIDE inline __m256i Load8(const int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Eight members a step, from the highest down.
WIDE int32_t NextPartnerWide(const CollisionBoxes& b, int32_t from, const CollisionBox& box,
                             int32_t sameGroup) {
  const __m256i none = _mm256_setzero_si256(), same = _mm256_set1_epi32(sameGroup);
  const __m256i left = _mm256_set1_epi32(box.left), top = _mm256_set1_epi32(box.top);
  const __m256i right = _mm256_set1_epi32(box.right), bottom = _mm256_set1_epi32(box.bottom);
  int32_t j = from;
  for (; j >= 7; j -= 8) {
    const int32_t first = j - 7;
    const __m256i group = Load8(b.group + first);
    __m256i apart =
        _mm256_or_si256(_mm256_cmpeq_epi32(group, none), _mm256_cmpeq_epi32(group, same));
    apart = _mm256_or_si256(apart, _mm256_cmpgt_epi32(Load8(b.left + first), right));
    apart = _mm256_or_si256(apart, _mm256_cmpgt_epi32(left, Load8(b.right + first)));
    apart = _mm256_or_si256(apart, _mm256_cmpgt_epi32(Load8(b.top + first), bottom));
    apart = _mm256_or_si256(apart, _mm256_cmpgt_epi32(top, Load8(b.bottom + first)));
    const unsigned near =
        ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(apart))) & 0xFFu;
    if (near != 0) return first + 31 - __builtin_clz(near);
  }
  return NextPartnerPlain(b, j, box, sameGroup);
}
#endif

using Scan = int32_t (*)(const CollisionBoxes&, int32_t, const CollisionBox&, int32_t);

Scan ChosenScan() {
#if defined(PLUGINS_X86)
  if (cpu::ProcessorHasAvx2()) return &NextPartnerWide;
#endif
  return &NextPartnerPlain;
}

// Chosen when the library loads, before any pass can run.
const Scan gScan = ChosenScan();

}  // namespace

int32_t ScanForPartner(const CollisionBoxes& boxes, int32_t from, const CollisionBox& box,
                       int32_t sameGroup) {
  // Fewer than eight left, as at the end of every turn: no step of eight to set up.
  if (from < 7) return NextPartnerPlain(boxes, from, box, sameGroup);
  return gScan(boxes, from, box, sameGroup);
}

}  // namespace flipbook
