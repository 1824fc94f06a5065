// Which loops do the bulk of the byte work: the widest this processor has; the widest it has up
// to 16 bytes a step, which is what processors without the wider instructions run; or the
// portable ones that every processor runs. All write the same bytes; tests ask for each to check
// that.
#pragma once

namespace veilbox {

enum class BlockLoops { Widest, Narrow, Portable };

}  // namespace veilbox
