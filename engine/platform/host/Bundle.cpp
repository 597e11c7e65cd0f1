/*
 * Resolves resource names to existing files under a base folder, returning "" instead of a path
 * when the file is absent.
 */
#include "platform/host/Bundle.h"

#include "platform/host/FileManager.h"
#include "platform/host/Folders.h"

namespace ge::host {

Bundle Bundle::mainBundle() {
    return Bundle(Folders::bundleDirectory());
}

// Trailing slashes are stripped, but a lone "/" is kept so that a root base stays a path.
Bundle::Bundle(std::string resourcePath) : _resourcePath(std::move(resourcePath)) {
    while (_resourcePath.size() > 1 && _resourcePath.back() == '/') _resourcePath.pop_back();
}

std::string Bundle::pathForResource(const std::string& name, const std::string& directory) const {
    if (name.empty() || _resourcePath.empty()) return "";
    std::string path = _resourcePath;
    // With base "/res", directory "img" and name "a.png", the result is "/res/img/a.png"; the
    // slash checks also handle a base of "/".
    if (path.back() != '/') path += '/';
    if (!directory.empty()) {
        path += directory;
        if (path.back() != '/') path += '/';
    }
    path += name;
    return FileManager::exists(path) ? path : "";
}

}  // namespace ge::host
