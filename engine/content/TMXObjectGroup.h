#pragma once

#include "foundation/Ref.h"
#include "foundation/Value.h"
#include "foundation/Vec2.h"

#include <string>

namespace ge {

// One object group of a tile map: named shapes and points laid over the map.
// Plain data filled in by the map reader.
class TMXObjectGroup : public Ref {
  public:
    TMXObjectGroup() = default;

    ValueMap& getProperties() { return properties; }
    ValueVector& getObjects() { return objects; }

    std::string groupName;
    // In pixels.
    Vec2 positionOffset;
    ValueMap properties;
    // One map value per object: "name", "type", "gid" as written, "x", "y",
    // "width", "height" in points with y counted up from the bottom of the map,
    // and "points" / "polylinePoints" (pixels, relative to the object) for shapes.
    ValueVector objects;
};

}  // namespace ge
