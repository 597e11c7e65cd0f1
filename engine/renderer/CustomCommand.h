#pragma once

#include "renderer/RenderCommand.h"

#include <functional>

namespace ge {

// Runs a node's own drawing function when the renderer reaches it.
class CustomCommand : public RenderCommand {
  public:
    CustomCommand() { _type = Type::CUSTOM_COMMAND; }

    void init(float globalOrder, const Mat4& modelView, uint32_t flags) {
        RenderCommand::init(globalOrder, modelView, flags);
    }
    void initWithGlobalOrder(float globalOrder) { _globalOrder = globalOrder; }

    // Calls func when one is set.
    void execute() const {
        if (func) func();
    }

    std::function<void()> func;
};

}  // namespace ge
