// The Sprite class: its constructor, custom accessors and Close.
#include "collision_set.h"
#include "sprite_list.h"
#include "surface_control.h"

namespace flipbook {

void SpriteConstructor(REALobject sprite) {
  SpriteRecord* s = SpriteOf(sprite);
  s->Self = sprite;
  s->Changed = true;
  s->OnScreen = true;
}

void SpriteSetGroup(REALobject sprite, hostabi::Word, int32_t value) {
  SpriteRecord* s = SpriteOf(sprite);
  s->Group = value;
  if (s->Surface != nullptr && s->Surface->Collisions != nullptr) {
    s->Surface->Collisions->UpdateMembership(s);
  }
}

void SpriteSetPriority(REALobject sprite, hostabi::Word, int32_t value) {
  SpriteRecord* s = SpriteOf(sprite);
  s->Priority = value;
  if (s->Surface != nullptr) Reorder(s->Surface, s);
}

void SpriteSetImage(REALobject sprite, hostabi::Word, REALobject value) {
  SetSpritePicture(SpriteOf(sprite), value);
}

// Moves go through here rather than into the field straight away, so that a collision pass
// under way sees them.
void SpriteSetX(REALobject sprite, hostabi::Word, int32_t value) {
  SpriteRecord* s = SpriteOf(sprite);
  s->X = value;
  NoteSpriteChange(s);
}

void SpriteSetY(REALobject sprite, hostabi::Word, int32_t value) {
  SpriteRecord* s = SpriteOf(sprite);
  s->Y = value;
  NoteSpriteChange(s);
}

int32_t SpriteGetScreenX(REALobject sprite, hostabi::Word) {
  const SpriteRecord* s = SpriteOf(sprite);
  return s->Surface != nullptr ? s->X - s->Surface->ScrollX : s->X;
}

int32_t SpriteGetScreenY(REALobject sprite, hostabi::Word) {
  const SpriteRecord* s = SpriteOf(sprite);
  return s->Surface != nullptr ? s->Y - s->Surface->ScrollY : s->Y;
}

// World coordinates wrap as the host's 32-bit integers do, rather than overflow.
void SpriteSetScreenX(REALobject sprite, hostabi::Word, int32_t value) {
  SpriteRecord* s = SpriteOf(sprite);
  const int32_t scroll = s->Surface != nullptr ? s->Surface->ScrollX : 0;
  s->X = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(scroll));
  NoteSpriteChange(s);
}

void SpriteSetScreenY(REALobject sprite, hostabi::Word, int32_t value) {
  SpriteRecord* s = SpriteOf(sprite);
  const int32_t scroll = s->Surface != nullptr ? s->Surface->ScrollY : 0;
  s->Y = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(scroll));
  NoteSpriteChange(s);
}

void SpriteClose(REALobject sprite) {
  CloseSprite(SpriteOf(sprite));
}

}  // namespace flipbook
