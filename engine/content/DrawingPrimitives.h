#pragma once

namespace ge {

// Releases the program state of the primitive-drawing functions, so that the next
// primitive drawing creates it again. None exists yet.
void releasePrimitiveShader();

}  // namespace ge
