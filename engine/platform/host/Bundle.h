#pragma once

#include <string>

namespace ge::host {

// The application's read-only resources: a folder whose contents are looked up
// by file name and sub-directory.
class Bundle {
  public:
    // The bundle at Folders::bundleDirectory() as it is now.
    static Bundle mainBundle();

    explicit Bundle(std::string resourcePath);

    // Without a trailing "/".
    const std::string& resourcePath() const { return _resourcePath; }

    // The full path of `name` inside `directory` (relative to the resource path,
    // empty or with or without a trailing "/"), or "" when the bundle has no such
    // entry or the name is empty.
    std::string pathForResource(const std::string& name, const std::string& directory) const;

  private:
    std::string _resourcePath;
};

}  // namespace ge::host
