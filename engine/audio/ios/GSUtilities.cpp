#include "audio/ios/GSUtilities.h"

namespace ge {

std::string GSUtilities::fullPathFromRelativePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    return path;
}

}  // namespace ge
