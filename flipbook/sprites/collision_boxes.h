// The members' rectangles as a collision pass compares them, edge by edge, and the scan of a
// turn for the next member whose rectangle A's may share pixels with.
#pragma once

#include <cstdint>

namespace flipbook {

// 32-bit edges, the right and bottom ones inclusive and held at INT32_MAX when the sprite
// reaches past it: every test against a 32-bit left or top edge then comes out as the 64-bit
// sums give it. Group 0 for a member that takes no part, or whose picture has no pixels.
struct CollisionBox {
  int32_t group, left, top, right, bottom;
};

// Each edge of every member in an array of its own, so that a scan reads them in order.
struct CollisionBoxes {
  int32_t* group;
  int32_t* left;
  int32_t* top;
  int32_t* right;
  int32_t* bottom;

  void Set(int32_t k, const CollisionBox& box) const {
    group[k] = box.group;
    left[k] = box.left;
    top[k] = box.top;
    right[k] = box.right;
    bottom[k] = box.bottom;
  }
};

// The highest index from `from` (0 or more) down whose member may share pixels with `box`, or
// -1: in a group other than 0 and `sameGroup`, and not apart on either axis. Rectangles apart
// share no pixel; what is left is for the masks to say.
int32_t ScanForPartner(const CollisionBoxes& boxes, int32_t from, const CollisionBox& box,
                       int32_t sameGroup);

// The same from any index: below 0, as at the end of every turn, there is nothing to scan.
inline int32_t NextPartner(const CollisionBoxes& boxes, int32_t from, const CollisionBox& box,
                           int32_t sameGroup) {
  return from < 0 ? -1 : ScanForPartner(boxes, from, box, sameGroup);
}

}  // namespace flipbook
