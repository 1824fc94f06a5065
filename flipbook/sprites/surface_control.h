// The functions behind the Sprite class's and the SpriteSurface control's records.
#pragma once

#include <cstdint>

#include "host_abi.h"

namespace flipbook {

// Sprite.
void SpriteConstructor(REALobject sprite);
void SpriteSetGroup(REALobject sprite, hostabi::Word parameter, int32_t value);
void SpriteSetPriority(REALobject sprite, hostabi::Word parameter, int32_t value);
void SpriteSetImage(REALobject sprite, hostabi::Word parameter, REALobject value);
void SpriteSetX(REALobject sprite, hostabi::Word parameter, int32_t value);
void SpriteSetY(REALobject sprite, hostabi::Word parameter, int32_t value);
int32_t SpriteGetScreenX(REALobject sprite, hostabi::Word parameter);
int32_t SpriteGetScreenY(REALobject sprite, hostabi::Word parameter);
void SpriteSetScreenX(REALobject sprite, hostabi::Word parameter, int32_t value);
void SpriteSetScreenY(REALobject sprite, hostabi::Word parameter, int32_t value);
void SpriteClose(REALobject sprite);

// SpriteSurface behaviour entries.
void SurfaceConstructor(REALobject control);
// The graphics object is used only in the designer; at run time the frame goes to the surface's
// own window target.
void SurfaceRedraw(REALobject control, REALobject graphics);
// Makes no buffers: the first redraw or scroll does.
void SurfaceOpen(REALobject control);
// May be called from an event of the same surface, whose running operation then stops at its next
// step.
void SurfaceClose(REALobject control);

// SpriteSurface accessors and methods.
int32_t SurfaceGetBounds(REALobject control, hostabi::Word parameter);
// Parameters 0 to 3 are left, top, width and height; a width or height below 1 is ignored.
void SurfaceSetBounds(REALobject control, hostabi::Word parameter, int32_t value);
void SurfaceSetBackdrop(REALobject control, hostabi::Word parameter, REALobject value);
// Rounds up to 8, 16 or 32, so 12 becomes 16; above 16 gives 32, and zero or less gives 0.
void SurfaceSetDepth(REALobject control, hostabi::Word parameter, int32_t value);
void SurfaceRun(REALobject control);
void SurfaceStop(REALobject control);
// Nil when no instance can be made. The priority is one above the last sprite's, which puts the
// new one at the list's end unless it wraps.
REALobject SurfaceNewSprite(REALobject control, REALobject image, int32_t x, int32_t y);
void SurfaceAttach(REALobject control, REALobject sprite);
int32_t SurfaceKeyTest(REALobject control, int32_t keyCode);
void SurfaceScroll(REALobject control, int32_t dx, int32_t dy);
void SurfaceUpdate(REALobject control);
// The position is a tile column and row, not pixels: column 2 starts at world x 128.
void SurfacePaintTile(REALobject control, int32_t xPos, int32_t yPos);

}  // namespace flipbook
