// Which loops do the bulk of the byte work: the widest this processor has, or the portable ones
// that every processor runs. Both write the same bytes; tests ask for each to check that.
#pragma once

namespace veilbox {

enum class BlockLoops { Widest, Portable };

}  // namespace veilbox
