#pragma once

namespace ge {

class __String;

// Double-dispatch hook over the engine's data objects: an object's acceptVisitor
// calls the visit operation for its own kind.
class DataVisitor {
  public:
    virtual ~DataVisitor() = default;
    virtual void visit(const __String* value) = 0;
};

}  // namespace ge
