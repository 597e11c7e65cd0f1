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
    // is the next one, and a kept file is never replaced. Where the file has
    // companions, files beside it that belong to it ("<path><companion>" for each
    // companion suffix, as SQLite names a database's journals), an aside name is
    // free only while the companions' names beside it are free too: a kept file
    // never lies beside another file's companion.
    static std::string asideName(const std::string& path, const std::string& suffix, int number);
    // The first free aside name.
    static std::string nextAsideName(const std::string& path, const std::string& suffix,
                                     const std::vector<std::string>& companions = {});
    // Gives the file at the path a second name, the next free aside name, and
    // leaves the path as it is: whenever the process stops, the file is still under
    // its own name. A file that has one already (see linkedAside) keeps it. The
    // second name; "" when none could be made (the file system has no hard links,
    // the folder cannot be written, the name would be too long).
    static std::string linkAside(const std::string& path, const std::string& suffix,
                                 const std::vector<std::string>& companions = {});
    // The aside name that is the very file at the path (a second name given by a
    // linkAside whose caller stopped before it replaced the path); "" when none is.
    static std::string linkedAside(const std::string& path, const std::string& suffix,
                                   const std::vector<std::string>& companions = {});
    // The newest aside name that a file has: the last one with a file at it before
    // the first free name; "" when there is none.
    static std::string newestAsideName(const std::string& path, const std::string& suffix,
                                       const std::vector<std::string>& companions);
    // Renames the file at the path to the aside name that was free a moment before:
    // the way aside where the file system has no hard links. The new name; "" when
    // it could not be renamed.
    static std::string renameAside(const std::string& path, const std::string& suffix);
    // Moves the file at the path to its aside name (linkAside, then the path is
    // removed), or renames it there (renameAside) where no second name can be made.
    // The new name; "" when the file could not be moved, and then it stays at the path.
    static std::string moveAside(const std::string& path, const std::string& suffix);

    // A file with its companions is kept aside in two steps, so that the caller
    // can record the move in between and a stop at any moment leaves every file
    // under one of its names at least. Each name given is listed: the old name
    // and the new one.
    struct AsideName {
        std::string from;
        std::string to;
    };
    // Gives the file its next aside name (or the one an earlier call that stopped
    // gave it) and each companion that name with its own suffix; a companion whose
    // name there is taken, or that has an aside name of its own from an earlier
    // call, is kept under that. Where there is no file (it was kept by an older
    // build that stopped before its companions followed, or removed), each
    // companion goes beside the newest kept file where its name there is free, or
    // under an aside name of its own. It removes no name. The names are listed
    // the companions' first and the file's last, the order in which their old
    // names are removed. False when a name could not be made, and then the names
    // this call made are gone again.
    static bool linkAsideWith(const std::string& path, const std::string& suffix,
                              const std::vector<std::string>& companions, std::vector<AsideName>* given);
    // Where no second name can be made: renames the file and then its companions
    // to the names linkAsideWith would give (a name is never taken over), so that
    // companions a stop leaves behind go beside it the next time; the names are
    // listed in that order. False when one could not be renamed, and then every
    // file is back at its old name.
    static bool renameAsideWith(const std::string& path, const std::string& suffix,
                                const std::vector<std::string>& companions, std::vector<AsideName>* given);
    // The names an earlier linkAsideWith gave whose old names are still there (its
    // caller stopped before removing them); empty when there are none.
    static std::vector<AsideName> linkedAsideWith(const std::string& path, const std::string& suffix,
                                                  const std::vector<std::string>& companions);
    // Removes each old name that is still a name of the same file as its new one,
    // in order: after linkAsideWith, the move is then complete. False when one
    // could not be removed.
    static bool removeOldNames(const std::vector<AsideName>& names);
    // Takes back what linkAsideWith (linked) or renameAsideWith did: removes each new
    // name that is a second name of the file, or renames the file back to its old
    // name. False when one stays.
    static bool takeBackNames(const std::vector<AsideName>& names, bool linked);
    // New names can be made in the folder and old ones removed there, as its
    // permissions, attributes and file system stand now.
    static bool isWritableFolder(const std::string& path);

    // Writes the bytes so that a crash at any moment leaves either the old file or
    // the complete new one: a temporary file in the same folder is written, synced
    // and renamed over the target. False (and the old file untouched) on failure,
    // errno saying why (EMFILE: no descriptor was left for the temporary file).
    static bool writeFileAtomically(const std::string& path, const void* bytes, std::size_t size);
    // Removes the temporary files that writeFileAtomically leaves beside the path
    // when the process stops during a write ("<name>.tmp-" and six characters).
    // Returns how many were removed.
    static int removeInterruptedWrites(const std::string& path);

    // The folder holding the running program, without a trailing "/".
    static std::string executableDirectory();
};

}  // namespace ge::host
