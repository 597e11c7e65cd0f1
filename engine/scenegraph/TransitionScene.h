#pragma once

#include "scenegraph/Scene.h"

namespace ge {

// A scene that moves from one scene to another; it calls the enter and exit hooks
// of the scenes itself when it finishes.
class TransitionScene : public Scene {};

}  // namespace ge
