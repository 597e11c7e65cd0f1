#include "content/DrawingPrimitives.h"

namespace ge {

void releasePrimitiveShader() {}

}  // namespace ge
