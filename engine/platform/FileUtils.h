#pragma once

#include "foundation/Data.h"
#include "foundation/Value.h"
#include "platform/host/FileManager.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

// The engine's one file service: turns short resource names into full paths by
// trying every search path with every resolution directory (remembering each
// answer), maps names through a lookup dictionary, reads whole files and ZIP
// members, and offers small directory operations. The platform subclass
// (FileUtilsApple) supplies the bundle lookup, the writable path and property
// lists; getInstance creates it. Used from the main thread; nothing is locked.
class FileUtils {
  public:
    static FileUtils* getInstance();
    static void destroyInstance();

    virtual ~FileUtils();

    virtual void purgeCachedEntries();

    // The whole file as text up to its first 0 byte; "" when it is missing or empty.
    virtual std::string getStringFromFile(const std::string& filename);
    // The whole file; empty Data when it is missing or empty.
    virtual Data getDataFromFile(const std::string& filename);
    // The whole file opened with an fopen mode, in a buffer from malloc that the
    // caller frees; null (and *size 0) when it cannot be read.
    virtual unsigned char* getFileData(const std::string& filename, const char* mode, ssize_t* size);
    // One member of a ZIP archive, by its case-sensitive name, in a buffer from
    // malloc that the caller frees; null (and *size 0) when it cannot be read whole.
    virtual unsigned char* getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                              ssize_t* size);

    // "" when the name is empty or nothing is found; an absolute name unchanged.
    virtual std::string fullPathForFilename(const std::string& filename) const;
    virtual void loadFilenameLookupDictionaryFromFile(const std::string& filename);
    virtual void setFilenameLookupDictionary(const ValueMap& filenameLookupDict);
    // The directory of relativeFile followed by the (mapped) name; no existence test.
    virtual std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile);

    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    virtual void addSearchResolutionsOrder(const std::string& order, bool front = false);
    virtual const std::vector<std::string>& getSearchResolutionsOrder() const;
    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    virtual const std::vector<std::string>& getSearchPaths() const;
    // Name -> full path of every lookup found so far (what purgeCachedEntries forgets).
    const std::unordered_map<std::string, std::string>& getFullPathCache() const { return _fullPathCache; }

    // Ends in "/".
    virtual std::string getWritablePath() const = 0;
    virtual void setWritablePath(const std::string& writablePath);

    virtual void setPopupNotify(bool notify);
    virtual bool isPopupNotify() const;

    virtual ValueMap getValueMapFromFile(const std::string& filename);
    virtual ValueMap getValueMapFromData(const char* filedata, int filesize);
    virtual bool writeToFile(const ValueMap& dict, const std::string& fullPath);
    virtual ValueVector getValueVectorFromFile(const std::string& filename);

    virtual bool isFileExist(const std::string& filename) const;
    virtual bool isAbsolutePath(const std::string& path) const;
    virtual bool isDirectoryExist(const std::string& dirPath) const;
    // Creates every missing level.
    virtual bool createDirectory(const std::string& dirPath);
    // The path must end in "/"; removes the whole tree without following links.
    virtual bool removeDirectory(const std::string& dirPath);
    virtual bool removeFile(const std::string& filepath);
    // Renames path + oldname to path + name (plain concatenation: path ends in "/").
    virtual bool renameFile(const std::string& path, const std::string& oldname, const std::string& name);
    // Files kept aside are named "<path><suffix>", or "<path><suffix>-2", "-3" and so
    // on, the first name that no file has: a file kept aside earlier is never replaced.
    //
    // The file at the full path is kept aside with the files beside it that belong to
    // it ("<path><companion>", as SQLite names a database's journals: each goes beside
    // the kept file), in two steps, so that the caller can record the move in between
    // and a stop at any moment leaves every file under one of its names at least.
    // A name is free for the file only where each companion's name beside it is free
    // too, so that no kept file lies beside another's companion. keepAside gives
    // each file its new name and, where the file system allows a second name, leaves
    // the old one (linked); finishKeepingAside then removes the old names, and
    // undoKeepingAside puts everything back as it was. A companion whose place beside
    // the kept file is taken is kept under an aside name of its own. Where the file
    // itself is not there (kept by a keepAside that stopped before its companions
    // followed, or removed), the companions it left go beside the newest kept file,
    // where their places are free, or under aside names of their own: no companion
    // found is left behind.
    struct KeptFile {
        std::string path;     // the file's new full path; "" when there was none
        bool linked = false;  // the old names are still there
        bool failed = false;  // a file could not be kept: every file is back at its old name
        std::vector<host::FileManager::AsideName> names;  // each old name and its new one
    };
    KeptFile keepAside(const std::string& fullPath, const std::string& suffix,
                       const std::vector<std::string>& companions);
    // False when an old name could not be removed (it stays, still the same file).
    bool finishKeepingAside(const KeptFile& kept);
    bool undoKeepingAside(const KeptFile& kept);
    // What a keepAside left linked whose caller stopped before finishing it;
    // finishKeepingAside completes it. No names when there is none.
    KeptFile unfinishedKeepingAside(const std::string& fullPath, const std::string& suffix,
                                    const std::vector<std::string>& companions) const;
    // The name keepAside would give the file now.
    std::string nextAsideName(const std::string& fullPath, const std::string& suffix,
                              const std::vector<std::string>& companions = {}) const;
    // The aside name that is the very file at the full path, from a keepAside that
    // was not finished; "" when there is none.
    std::string linkedAsideName(const std::string& fullPath, const std::string& suffix,
                                const std::vector<std::string>& companions = {}) const;
    // Files can be made and removed in the folder now (its permissions, attributes
    // and file system allow it).
    bool isDirectoryWritable(const std::string& dirPath) const;
    // Size in bytes; 0 when a relative name is not found, -1 when the file cannot be examined.
    virtual std::int64_t getFileSize(const std::string& filepath);

    // The search, with "" also when the name came back unchanged.
    virtual std::string searchFullPathForFilename(const std::string& filename) const;

  protected:
    FileUtils();

    virtual bool init();
    virtual std::string getNewFilename(const std::string& filename) const;
    virtual bool isFileExistInternal(const std::string& filename) const = 0;
    virtual bool isDirectoryExistInternal(const std::string& dirPath) const;
    // One candidate: searchPath + the name's directory + resolutionDirectory, then the file name.
    virtual std::string getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                           const std::string& searchPath) const;
    virtual std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                           const std::string& filename) const;

    ValueMap _filenameLookupDict;
    std::vector<std::string> _searchResolutionsOrderArray;
    std::vector<std::string> _searchPathArray;
    std::string _defaultResRootPath;
    mutable std::unordered_map<std::string, std::string> _fullPathCache;
    std::string _writablePath;

    static FileUtils* s_sharedFileUtils;

  private:
    Data getData(const std::string& filename, bool forString);
};

}  // namespace ge
