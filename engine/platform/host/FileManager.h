#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

    // Files kept aside beside a path are named "<path><suffix>", then
    // "<path><suffix>-2", "-3" and so on, without end: the first name no entry has
    // is the next one, and a kept file is never replaced.
    static std::string asideName(const std::string& path, const std::string& suffix, int number);
    // The first aside name that no entry has.
    static std::string nextAsideName(const std::string& path, const std::string& suffix);
    // Gives the file at the path a second name, the next aside name, and leaves the
    // path as it is: whenever the process stops, the file is still under its own
    // name. A file that has one already (see linkedAside) keeps it. The second
    // name; "" when none could be made (the file system has no hard links, the
    // folder cannot be written, the name would be too long).
    static std::string linkAside(const std::string& path, const std::string& suffix);
    // The aside name that is the very file at the path (a second name given by a
    // linkAside whose caller stopped before it replaced the path); "" when none is.
    static std::string linkedAside(const std::string& path, const std::string& suffix);
    // Renames the file at the path to the aside name that was free a moment before:
    // the way aside where the file system has no hard links. The new name; "" when
    // it could not be renamed.
    static std::string renameAside(const std::string& path, const std::string& suffix);
    // Moves the file at the path to its aside name (linkAside, then the path is
    // removed), or renames it there (renameAside) where no second name can be made.
    // The new name; "" when the file could not be moved, and then it stays at the path.
    static std::string moveAside(const std::string& path, const std::string& suffix);

    // A file with the files beside it that belong to it ("<path><companion>" for
    // each companion suffix, as SQLite names a database's journals) is kept aside in
    // two steps, so that the caller can record the move in between and a stop at any
    // moment leaves every file under one of its names at least.
    //
    // linkAsideWith gives the file its next aside name (as linkAside, reusing a name
    // an earlier stopped call gave) and each companion that name with its own suffix
    // beside it, or, where another file has that, an aside name of the companion's
    // own. It removes no name. Where the file is gone already (kept by a call that
    // stopped before its companions followed), the companions it left go beside the
    // newest aside name. The file's new name; "" when a name could not be made (or
    // nothing was ever kept), and then the names this call made are gone again.
    static std::string linkAsideWith(const std::string& path, const std::string& suffix,
                                     const std::vector<std::string>& companions);
    // Where no second name can be made: renames the companions and then the file
    // to the names linkAsideWith would give. The file's new name; "" when it could
    // not be renamed, and then the companions are back beside it.
    static std::string renameAsideWith(const std::string& path, const std::string& suffix,
                                       const std::vector<std::string>& companions);
    // Renames the file and its companions from one place to another free one, the
    // companions first; the way back after renameAsideWith. False when one stays.
    static bool renameWith(const std::string& from, const std::string& to, const std::vector<std::string>& companions);
    // Removes the names at the path that are also names of the same files at the
    // other place (the file, and each companion beside each, or a companion's own
    // aside name with the suffix given): the companions' first, so that a file still
    // at its path keeps its companions. After linkAsideWith, (path, kept) finishes
    // the move and (kept, path) takes it back. False when a name could not be removed.
    static bool removeSharedNames(const std::string& path, const std::string& other,
                                  const std::vector<std::string>& companions, const std::string& suffix = "");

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
