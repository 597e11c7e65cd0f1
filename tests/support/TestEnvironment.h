#pragma once

#include <filesystem>
#include <string>

namespace ge::test {

// The private temporary folder of this test program; HOME and the XDG folders
// (data, config, cache) point inside it. Removed when the program ends.
const std::filesystem::path& tempRoot();

// A new, empty folder below tempRoot(), unique per call.
std::filesystem::path makeTempDir(const std::string& name);

// The project's source folder (for committed fixtures and resources).
std::filesystem::path sourceDir();

}  // namespace ge::test
