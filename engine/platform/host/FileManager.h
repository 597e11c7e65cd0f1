#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ge::host {

// The file-system primitives the engine needs, kept here so that only the host
// layer talks to the operating system. Paths are UTF-8 byte strings.
class FileManager {
  public:
    // Anything at the path (file, directory, other), following symbolic links.
    static bool exists(const std::string& path);
    static bool isDirectory(const std::string& path);
    // Size in bytes, or -1 when the path cannot be examined.
    static std::int64_t fileSize(const std::string& path);

    // One level; true when the directory exists afterwards (also when it did before).
    static bool makeDirectory(const std::string& path);
    // Every missing level of the path; true when the directory exists afterwards.
    static bool makeDirectories(const std::string& path);
    // Removes the tree below and including the path without following symbolic
    // links. On failure, failedPath (if given) receives the entry that stopped it.
    static bool removeTree(const std::string& path, std::string* failedPath = nullptr);
    static bool removePath(const std::string& path);
    static bool renamePath(const std::string& from, const std::string& to);

    // Writes the bytes so that a crash at any moment leaves either the old file or
    // the complete new one: a temporary file in the same folder is written, synced
    // and renamed over the target. False (and the old file untouched) on failure.
    static bool writeFileAtomically(const std::string& path, const void* bytes, std::size_t size);
    // Removes the temporary files that writeFileAtomically leaves beside the path
    // when the process stops during a write ("<name>.tmp-" and six characters).
    // Returns how many were removed.
    static int removeInterruptedWrites(const std::string& path);

    // The folder holding the running program, without a trailing "/".
    static std::string executableDirectory();
};

}  // namespace ge::host
