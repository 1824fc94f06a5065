// The 64 x 64 host picture through which the PaintTile event draws tiles, shared by every
// surface and bitmap of the library and kept for its life. Read here for diagnosis and tests.
#pragma once

#include <cstdint>

#include "host_abi.h"

namespace flipbook {

REALobject TilePicture();    // nil until the first tile is painted
int32_t TilePictureDepth();  // -1 until then

}  // namespace flipbook
