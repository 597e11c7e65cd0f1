/*
 * Turns a relative path into the path of the main bundle's resource of that name.
 */
#include "audio/ios/GSUtilities.h"

#include "platform/host/Bundle.h"

namespace ge {

std::string GSUtilities::fullPathFromRelativePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    auto slash = path.find_last_of('/');
    // "sfx/jump.wav" looks up "jump.wav" in directory "sfx"; with no slash the directory is empty.
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string directory = slash == std::string::npos ? "" : path.substr(0, slash);
    std::string found = host::Bundle::mainBundle().pathForResource(name, directory);
    return found.empty() ? path : found;
}

}  // namespace ge
