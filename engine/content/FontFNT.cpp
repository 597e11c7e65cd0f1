#include "content/FontFNT.h"

namespace ge {

void FontFNT::purgeCachedData() {}

}  // namespace ge
