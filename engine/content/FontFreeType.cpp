#include "content/FontFreeType.h"

namespace ge {

void FontFreeType::shutdownFreeType() {}

}  // namespace ge
