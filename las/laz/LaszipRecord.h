#pragma once
// Checks of a parsed LASzip record against the point records it must produce.

#include "LazPointReader.h"

namespace laz {

// Throws LazError when the record cannot produce records of this point format and
// length: compressor 0, items that do not make up the format, sizes that do not add up.
void checkLaszipFitsLayout(const LaszipInfo& info, const LazLayout& layout);

}  // namespace laz
