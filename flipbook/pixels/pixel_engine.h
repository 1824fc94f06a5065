// The drawing layer's own pixel work, straight on the memory of the DIB sections it made: the
// copies it would otherwise ask of BitBlt, giving exactly the bytes BitBlt gives for them.
//
// It covers top-down images of 8 (the layer's colour cube), 16 (5-5-5), 24 and 32 bits whose
// rows are padded to 4 bytes: SRCCOPY between equal formats and between 24 and 32 bits, the
// masked copy (the mask's SRCAND with the DC colours the layer sets, then the colour image's
// SRCPAINT), and a move within one image. Each copy is clipped to both images as GDI clips.
// Anything else answers false and is left to GDI.
#pragma once

#include <cstdint>

#include "pixel_rows.h"

namespace flipbook::pixels {

// The memory of a DIB section: row 0 at `bits`, `stride` bytes a row.
struct PixelImage {
  uint8_t* bits = nullptr;
  int32_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
};

// Which pixels of an image are opaque, as packed rows: pixel x of row y is bit x % 32 of word
// x / 32 of the row that starts at words + y * wordsPerRow. Bits past the width are 0.
struct OpaqueRows {
  const uint32_t* words = nullptr;
  int32_t wordsPerRow = 0;
  int32_t width = 0;
  int32_t height = 0;

  // Outside the rows a point counts as opaque, as GDI's invalid colour read from a mask does.
  bool IsOpaque(int32_t x, int32_t y) const {
    if (words == nullptr || x < 0 || y < 0 || x >= width || y >= height) return true;
    return (words[static_cast<int64_t>(y) * wordsPerRow + x / 32] >> (x % 32)) & 1u;
  }
};

// Which pixels of an image the layers of a frame composed from the top down have taken so far,
// packed as OpaqueRows are: bit x % 32 of the word at x / 32 * wordsPerColumn + y * wordsPerRow.
// Laid out row by row (CoverWords: wordsPerRow words a row, wordsPerColumn 1) or column by column
// (ColumnCoverWords: wordsPerRow 1, the image's height of words to a column of 32 pixels, so that
// the rows of a step lie one after another). Either way with a word of room past the last of
// each row: a step of 32 pixels reads and writes back the two words its bits lie in, the second
// unchanged when they lie in one.
struct CoverRows {
  uint32_t* words = nullptr;
  int32_t wordsPerRow = 0;
  int32_t wordsPerColumn = 1;
};

inline int32_t WordsPerOpaqueRow(int32_t width) {
  return (width + 31) / 32;
}

// The words of CoverRows for an image of this size, laid out row by row.
inline int64_t CoverWords(int32_t width, int32_t height) {
  return int64_t{WordsPerOpaqueRow(width)} * height + 1;
}
// Laid out column by column: the room is a column more.
inline int64_t ColumnCoverWords(int32_t width, int32_t height) {
  return (int64_t{WordsPerOpaqueRow(width)} + 1) * height;
}

// Bytes a row of a DIB section takes: whole 32-bit words.
inline int32_t DibStride(int32_t width, int32_t bitsPerPixel) {
  return static_cast<int32_t>((static_cast<int64_t>(width) * bitsPerPixel + 31) / 32 * 4);
}

// BitBlt (destination, destX, destY, width, height, source, srcX, srcY, SRCCOPY). False, with
// nothing done, when the formats are not covered.
bool CopyPixels(const PixelImage& source, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                const PixelImage& destination, int32_t destX, int32_t destY);

// The masked copy through `opaque`, the source's mask: what BitBlt SRCAND from the mask (text
// colour black, background colour white, and at 8 bits indices 0 and 255) followed by BitBlt
// SRCPAINT from the source give. A transparent pixel keeps the destination, less the bits that
// the format's white lacks (the unused byte at 32 bits, the top bit at 16), combined by OR with
// the source; an opaque pixel takes the source. `opaque` has the source's size.
bool MaskedCopyPixels(const PixelImage& source, const OpaqueRows& opaque, int32_t srcX,
                      int32_t srcY, int32_t width, int32_t height, const PixelImage& destination,
                      int32_t destX, int32_t destY);

// A frame composed from its top layer down: each copy goes under the layers copied before it.
// Where a copy is opaque (everywhere without `opaque`) it takes the pixels no earlier copy took
// and marks them in `cover`; where it is transparent it keeps the destination ANDed with the
// format's white. Copies made this way in the reverse order of a sequence of CopyPixels and
// MaskedCopyPixels give the bytes the sequence gives, when every masked source composes from the
// top (ComposesFromTop) and, into a format whose white lacks bits (16 and 32), no copy without
// `opaque` whose source has such bits comes before a masked one in the sequence. Covers the same
// format throughout, and 32-bit sources into 24 bits; false, with nothing done, for anything
// else. `changed` (in the destination's coordinates) is where a byte of the destination changed,
// in steps of 32 pixels from the left of the copy's clipped area; empty when nothing did.
//
// `shown`, unless null, keeps what the copy leaves showing (see UnderRow), for the next time the
// same copy is made: words for a copy of up to `capacity` words' record, and the clipped area
// they were made for. On entry `known` says that they hold what the same copy left when it was
// last made into this destination, and that the destination changed since only through copies
// under the layers whose sources have no bit the format's white lacks (a copy that composes from
// the top, or one without mask of such pixels); it is taken only for the same clipped area. On
// return it says whether they hold what this copy left.
struct ShownRows {
  uint32_t* words = nullptr;
  int32_t capacity = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool known = false;
};
bool CopyUnder(const PixelImage& source, const OpaqueRows* opaque, int32_t srcX, int32_t srcY,
               int32_t width, int32_t height, const PixelImage& destination, int32_t destX,
               int32_t destY, const CoverRows& cover, ChangedArea* changed,
               ShownRows* shown = nullptr);
// For a composition that did not make the copy whose record `shown` is (known): the pixels its
// copies took, as `cover` has them, no longer show what that copy left, and the record forgets
// them. What the copies left elsewhere is still in place, so the record still holds for the next
// time the same copy is made.
void ForgetCovered(const CoverRows& cover, const ShownRows& shown);
// Whether CopyUnder covers a copy from this format into that one.
bool CopiesUnder(int32_t sourceBits, int32_t destinationBits);
// Whether a masked source composes from the top: every transparent pixel is 0, and no pixel has
// a bit that the format's white lacks. Then what a masked copy of it leaves does not depend on
// the order it comes in, except where an opaque pixel of another copy lies over its own.
bool ComposesFromTop(const PixelImage& image, const OpaqueRows& opaque);

// Sets the unused byte of every pixel of a 32-bit image in (x, y, width, height), clipped to the
// image, to 0: nothing for other formats.
void ClearUnusedBytes(const PixelImage& image, int32_t x, int32_t y, int32_t width, int32_t height);

// BitBlt within one image, SRCCOPY, as if through a temporary copy.
bool MovePixels(const PixelImage& image, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                int32_t destX, int32_t destY);

// The source's opaque pixels alone, 32 bits into 32 bits, clipped as MaskedCopyPixels clips: the
// rest of the destination stays as it is. Where the source composes from the top
// (ComposesFromTop) and no pixel of the destination has its unused byte set, these are the bytes
// MaskedCopyPixels gives: a transparent pixel keeps the destination, of which the format's white
// drops nothing, ORed with 0. False, with nothing done, for other formats.
bool CopyOpaquePixels(const PixelImage& source, const OpaqueRows& opaque, int32_t srcX,
                      int32_t srcY, int32_t width, int32_t height, const PixelImage& destination,
                      int32_t destX, int32_t destY);

// Where the image holds GDI's white against a fresh memory DC's background (the raw value white
// has in its format: index 215 of the cube, 0x7FFF, 0xFFFFFF, 0x00FFFFFF), the pixel is
// transparent: fills `words` (height x WordsPerOpaqueRow(width)) with the opaque pixels, as
// BitBlt NOTSRCCOPY into a 1-bit bitmap finds them. False when the format is not covered.
bool FindOpaquePixels(const PixelImage& image, uint32_t* words);

}  // namespace flipbook::pixels
