#pragma once

#include "scenegraph/Node.h"

namespace ge {

// Draws a string from a grid of equally sized character cells of one texture.
// So far only the type exists.
class LabelAtlas : public Node {};

}  // namespace ge
