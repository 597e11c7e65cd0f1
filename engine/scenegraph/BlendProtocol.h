#pragma once

#include "foundation/BlendFunc.h"

namespace ge {

// A node whose drawing blends with a pair of GL factors that can be changed.
class BlendProtocol {
  public:
    virtual ~BlendProtocol() = default;
    virtual void setBlendFunc(const BlendFunc& blendFunc) = 0;
    virtual const BlendFunc& getBlendFunc() const = 0;
};

}  // namespace ge
