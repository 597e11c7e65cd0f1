#pragma once

#include <string>

namespace ge {

class GSUtilities {
  public:
    // An absolute path as it is; otherwise the application's resource of that
    // name, or the path unchanged when there is none.
    static std::string fullPathFromRelativePath(const std::string& path);
};

}  // namespace ge
