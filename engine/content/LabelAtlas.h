#pragma once

#include "content/AtlasNode.h"
#include "scenegraph/LabelProtocol.h"

#include <string>

namespace ge {

// Draws a byte string from a grid of equally sized character cells of one texture,
// one quad per byte; cell = (byte - first code) modulo 256, counted row by row.
class LabelAtlas : public AtlasNode, public LabelProtocol {
  public:
    // Autoreleased; still needs initWithString.
    static LabelAtlas* create();

    // Item size in points.
    bool initWithString(const std::string& string, Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);

    void updateAtlasValues() override;
    void setString(const std::string& label) override;
    const std::string& getString() const override { return _string; }
    std::string getDescription() const override;

  protected:
    void updateColor() override;

    std::string _string;
    int _mapStartChar = 0;
};

}  // namespace ge
