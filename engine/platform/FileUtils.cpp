/*
 * Implements the engine's file lookup and access on top of C stdio, minizip and host::FileManager.
 * A relative name is first mapped through the filename lookup dictionary. It is then tried under
 * each search path and, within each, each resolution directory in order. The first existing
 * candidate is stored in _fullPathCache; setFilenameLookupDictionary, setSearchResolutionsOrder
 * and setSearchPaths clear that cache. Readers resolve the name, open it and read the whole of a
 * regular file into a C-allocated buffer. Directory work and the keep-aside renaming go to
 * host::FileManager.
 */
#include "platform/FileUtils.h"

#include "foundation/Log.h"
#include "platform/ZipUtils.h"
#include "platform/host/FileManager.h"

#include <sys/stat.h>
#include <unzip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ge {
namespace {

// This is a single process-wide flag, so all FileUtils objects share it.
bool gPopupNotify = true;

// An empty path stays empty, so it still adds no directory when prefixed.
std::string withTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The size of an open file by seeking to its end; -1 when it cannot be told. Only
// plain files have one: a folder opens too, and seeking to its end gives a
// meaningless (huge) offset.
long sizeOfOpenFile(FILE* file) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return size;
}

}  // namespace

FileUtils* FileUtils::s_sharedFileUtils = nullptr;

// Deleting a null pointer does nothing, so a second call has no effect.
void FileUtils::destroyInstance() {
    delete s_sharedFileUtils;
    s_sharedFileUtils = nullptr;
}

FileUtils::FileUtils() = default;

FileUtils::~FileUtils() = default;

// Seeds the search with the default root and the empty resolution, so a plain relative name
// resolves directly against the root.
bool FileUtils::init() {
    _searchPathArray.push_back(_defaultResRootPath);
    _searchResolutionsOrderArray.push_back("");
    return true;
}

void FileUtils::purgeCachedEntries() {
    _fullPathCache.clear();
}

// forString opens in text mode and reserves one extra byte for a terminating 0. The buffer is
// sized from the file length, but the Data gets the count actually read. A missing, empty,
// non-regular or unreadable file leaves the result null and logs one line.
Data FileUtils::getData(const std::string& filename, bool forString) {
    if (filename.empty()) return Data::Null;
    Data result;
    std::string fullPath = fullPathForFilename(filename);
    std::unique_ptr<FILE, FileCloser> file(fullPath.empty() ? nullptr
                                                            : std::fopen(fullPath.c_str(), forString ? "rt" : "rb"));
    if (file) {
        long size = sizeOfOpenFile(file.get());
        if (size > 0) {
            std::size_t capacity = static_cast<std::size_t>(size) + (forString ? 1 : 0);
            auto* buffer = static_cast<unsigned char*>(std::malloc(capacity));
            if (buffer) {
                std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(size), file.get());
                // got is at most size, so in string mode buffer[got] always falls within the extra
                // byte.
                if (forString) buffer[got] = 0;
                if (got > 0) {
                    result.fastSet(buffer, static_cast<int64_t>(got));
                } else {
                    std::free(buffer);
                }
            }
        }
    }
    if (result.isNull()) ge::log("Get data from file(%s) failed!", filename.c_str());
    return result;
}

Data FileUtils::getDataFromFile(const std::string& filename) {
    return getData(filename, false);
}

std::string FileUtils::getStringFromFile(const std::string& filename) {
    Data data = getData(filename, true);
    if (data.isNull()) return "";
    // The reader put a 0 after the bytes; the text ends at the first 0.
    return std::string(reinterpret_cast<const char*>(data.getBytes()));
}

// Unlike getData, this returns a malloc buffer that the caller frees, opened in the caller's mode.
// *size is cleared first, so every failure leaves it at 0.
unsigned char* FileUtils::getFileData(const std::string& filename, const char* mode, ssize_t* size) {
    if (size) *size = 0;
    if (filename.empty() || !mode || !size) return nullptr;
    std::string fullPath = fullPathForFilename(filename);
    std::unique_ptr<FILE, FileCloser> file(fullPath.empty() ? nullptr : std::fopen(fullPath.c_str(), mode));
    if (!file) {
        ge::log("Get data from file(%s) failed!", filename.c_str());
        return nullptr;
    }
    long fileSize = sizeOfOpenFile(file.get());
    if (fileSize <= 0) {
        ge::log("Get data from file(%s) failed!", filename.c_str());
        return nullptr;
    }
    auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(fileSize)));
    if (!buffer) return nullptr;
    std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(fileSize), file.get());
    if (got == 0) {
        std::free(buffer);
        ge::log("Get data from file(%s) failed!", filename.c_str());
        return nullptr;
    }
    *size = static_cast<ssize_t>(got);
    return buffer;
}

unsigned char* FileUtils::getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                             ssize_t* size) {
    if (size) *size = 0;
    if (zipFilePath.empty() || !size) return nullptr;
    // Members are located by case-sensitive name (the third argument, 1).
    unzFile archive = unzOpen(zipFilePath.c_str());
    if (!archive) {
        ge::log("FileUtils: zip %s: cannot open the archive", zipFilePath.c_str());
        return nullptr;
    }
    unsigned char* buffer = nullptr;
    const char* failure = nullptr;
    // Only the size fields of the header are used; the name buffer just satisfies the call.
    char memberName[260];
    unz_file_info info;
    if (unzLocateFile(archive, filename.c_str(), 1) != UNZ_OK) {
        failure = "no such member";
    } else if (unzGetCurrentFileInfo(archive, &info, memberName, sizeof(memberName), nullptr, 0, nullptr, 0) !=
               UNZ_OK) {
        failure = "unreadable member header";
    } else if (info.uncompressed_size > static_cast<uLong>(kMaxInflatedSize)) {
        failure = "member larger than the limit";
    } else if (info.uncompressed_size == 0) {
        failure = "empty member";
    } else if (unzOpenCurrentFile(archive) != UNZ_OK) {
        failure = "cannot open the member";
    } else {
        std::size_t expected = info.uncompressed_size;
        buffer = static_cast<unsigned char*>(std::malloc(expected));
        std::size_t got = 0;
        // unzReadCurrentFile may return fewer bytes than asked for. The loop therefore reads until
        // the declared size is reached, an error (negative) or the end of data (0).
        while (buffer && got < expected) {
            int read = unzReadCurrentFile(archive, buffer + got, static_cast<unsigned>(expected - got));
            if (read <= 0) break;
            got += static_cast<std::size_t>(read);
        }
        // Closing the member checks its CRC once it has been read whole.
        int closed = unzCloseCurrentFile(archive);
        // The member was closed above even if malloc failed, so every path that opened it also
        // closes it.
        if (!buffer) {
            failure = "out of memory";
        } else if (got != expected || closed != UNZ_OK) {
            failure = "corrupt or truncated member";
            std::free(buffer);
            buffer = nullptr;
        } else {
            *size = static_cast<ssize_t>(expected);
        }
    }
    // The archive is closed on every path after a successful open; failure holds the first step
    // that failed, for the log.
    unzClose(archive);
    if (failure) ge::log("FileUtils: zip %s: %s: %s", zipFilePath.c_str(), filename.c_str(), failure);
    return buffer;
}

// Absolute names bypass the cache and the search. The cache is keyed by the name as given, before
// dictionary mapping, and is filled even from this const method. A name found nowhere returns
// empty and is not cached, so it is searched again on every call.
std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return "";
    if (isAbsolutePath(filename)) return filename;
    auto cached = _fullPathCache.find(filename);
    if (cached != _fullPathCache.end()) return cached->second;

    std::string newFilename = getNewFilename(filename);
    // Search paths form the outer loop. With paths {A/, root} and orders {hd/, ""}, "dir/f" tries
    // A/dir/hd/f, A/dir/f, root/dir/hd/f and then root/dir/f.
    for (const auto& searchPath : _searchPathArray) {
        for (const auto& resolution : _searchResolutionsOrderArray) {
            std::string fullPath = getPathForFilename(newFilename, resolution, searchPath);
            if (!fullPath.empty()) {
                _fullPathCache.emplace(filename, fullPath);
                return fullPath;
            }
        }
    }
    return "";
}

std::string FileUtils::searchFullPathForFilename(const std::string& filename) const {
    if (isAbsolutePath(filename)) return filename;
    std::string path = fullPathForFilename(filename);
    // Absolute input returned above, so a relative name that resolves to itself is reported as not
    // found.
    return path == filename ? "" : path;
}

std::string FileUtils::getNewFilename(const std::string& filename) const {
    auto found = _filenameLookupDict.find(filename);
    // Names without an entry pass through unchanged.
    return found == _filenameLookupDict.end() ? filename : found->second.asString();
}

std::string FileUtils::getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                          const std::string& searchPath) const {
    std::string directory;
    std::string file = filename;
    // The resolution directory goes between the name's own directory and its last component:
    // "ui/btn.png" with "hd/" becomes searchPath + "ui/hd/" + "btn.png".
    auto slash = filename.find_last_of('/');
    if (slash != std::string::npos) {
        directory = filename.substr(0, slash + 1);
        file = filename.substr(slash + 1);
    }
    return getFullPathForDirectoryAndFilename(searchPath + directory + resolutionDirectory, file);
}

std::string FileUtils::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                          const std::string& filename) const {
    std::string path = withTrailingSlash(directory) + filename;
    return isFileExistInternal(path) ? path : "";
}

// Expects a map holding a "metadata" map whose "version" is 1, and a "filenames" map. Any
// shortfall logs and keeps the current dictionary; a missing version counts as 0.
void FileUtils::loadFilenameLookupDictionaryFromFile(const std::string& filename) {
    std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) return;
    ValueMap dict = getValueMapFromFile(fullPath);
    if (dict.empty()) return;
    auto metadata = dict.find("metadata");
    if (metadata == dict.end() || metadata->second.getType() != Value::Type::MAP) {
        ge::log("FileUtils: lookup dictionary %s: no metadata", filename.c_str());
        return;
    }
    int version = 0;
    const ValueMap& meta = metadata->second.asValueMap();
    auto versionEntry = meta.find("version");
    if (versionEntry != meta.end()) version = versionEntry->second.asInt();
    if (version != 1) {
        ge::log("FileUtils: lookup dictionary %s: unsupported version %d", filename.c_str(), version);
        return;
    }
    auto filenames = dict.find("filenames");
    if (filenames == dict.end() || filenames->second.getType() != Value::Type::MAP) {
        ge::log("FileUtils: lookup dictionary %s: no filenames", filename.c_str());
        return;
    }
    setFilenameLookupDictionary(filenames->second.asValueMap());
}

void FileUtils::setFilenameLookupDictionary(const ValueMap& filenameLookupDict) {
    // Cached paths were found through the old mapping, so they are dropped.
    _fullPathCache.clear();
    _filenameLookupDict = filenameLookupDict;
}

// Keeps relativeFile's directory including its slash, and appends the mapped name without checking
// that it exists.
std::string FileUtils::fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile) {
    auto slash = relativeFile.find_last_of('/');
    std::string directory = slash == std::string::npos ? "" : relativeFile.substr(0, slash + 1);
    return directory + getNewFilename(filename);
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder) {
    // Cached paths depend on the resolution order, so they are dropped. Each entry gets a trailing
    // slash.
    _fullPathCache.clear();
    _searchResolutionsOrderArray.clear();
    bool hasEmpty = false;
    for (const auto& order : searchResolutionsOrder) {
        if (order.empty()) hasEmpty = true;
        _searchResolutionsOrderArray.push_back(withTrailingSlash(order));
    }
    // The plain search path is always tried last.
    if (!hasEmpty) _searchResolutionsOrderArray.push_back("");
}

// This does not clear the path cache, so names resolved earlier keep their old result until
// purgeCachedEntries or another setter clears it.
void FileUtils::addSearchResolutionsOrder(const std::string& order, bool front) {
    std::string entry = withTrailingSlash(order);
    if (front) {
        _searchResolutionsOrderArray.insert(_searchResolutionsOrderArray.begin(), entry);
    } else {
        _searchResolutionsOrderArray.push_back(entry);
    }
}

const std::vector<std::string>& FileUtils::getSearchResolutionsOrder() const {
    return _searchResolutionsOrderArray;
}

// The cache is dropped. Relative entries are placed under the default root, and every entry gets a
// trailing slash. The root is appended last unless an entry already equals it, so the root is
// always searched.
void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths) {
    _fullPathCache.clear();
    _searchPathArray.clear();
    bool hasRoot = false;
    for (const auto& path : searchPaths) {
        std::string entry = isAbsolutePath(path) ? path : _defaultResRootPath + path;
        entry = withTrailingSlash(entry);
        if (entry == _defaultResRootPath) hasRoot = true;
        _searchPathArray.push_back(entry);
    }
    if (!hasRoot) _searchPathArray.push_back(_defaultResRootPath);
}

const std::vector<std::string>& FileUtils::getSearchPaths() const {
    return _searchPathArray;
}

void FileUtils::setWritablePath(const std::string& writablePath) {
    _writablePath = writablePath;
}

void FileUtils::setPopupNotify(bool notify) {
    gPopupNotify = notify;
}

bool FileUtils::isPopupNotify() const {
    return gPopupNotify;
}

ValueMap FileUtils::getValueMapFromFile(const std::string&) {
    return ValueMap();
}

ValueMap FileUtils::getValueMapFromData(const char*, int) {
    return ValueMap();
}

bool FileUtils::writeToFile(const ValueMap&, const std::string&) {
    return false;
}

ValueVector FileUtils::getValueVectorFromFile(const std::string&) {
    return ValueVector();
}

// Absolute paths are checked directly. Relative ones exist if the search finds them, and that
// search also fills the cache.
bool FileUtils::isFileExist(const std::string& filename) const {
    if (isAbsolutePath(filename)) return isFileExistInternal(filename);
    return !fullPathForFilename(filename).empty();
}

bool FileUtils::isAbsolutePath(const std::string& path) const {
    return !path.empty() && path[0] == '/';
}

bool FileUtils::isDirectoryExistInternal(const std::string& dirPath) const {
    return host::FileManager::isDirectory(dirPath);
}

// Uses the same search order as fullPathForFilename, but tests for directories, and shares
// _fullPathCache with it under the name as given.
bool FileUtils::isDirectoryExist(const std::string& dirPath) const {
    if (isAbsolutePath(dirPath)) return isDirectoryExistInternal(dirPath);
    auto cached = _fullPathCache.find(dirPath);
    if (cached != _fullPathCache.end()) return isDirectoryExistInternal(cached->second);
    for (const auto& searchPath : _searchPathArray) {
        for (const auto& resolution : _searchResolutionsOrderArray) {
            // A resolution directory goes inside the directory, not onto its name.
            std::string candidate =
                searchPath + (resolution.empty() ? dirPath : withTrailingSlash(dirPath)) + resolution;
            // For example, "maps" with resolution "hd/" under "/res/" tries "/res/maps/hd/".
            if (isDirectoryExistInternal(candidate)) {
                _fullPathCache.emplace(dirPath, candidate);
                return true;
            }
        }
    }
    return false;
}

bool FileUtils::createDirectory(const std::string& dirPath) {
    if (dirPath.empty()) return false;
    if (isDirectoryExist(dirPath)) return true;
    // Every prefix ending at a separator, then the remainder after the last one.
    std::vector<std::string> prefixes;
    std::size_t start = 0;
    // For "/a//b/c" the prefixes are "/", "/a/", "/a//b/" and then "/a//b/c"; the empty segment
    // between two slashes adds none. Levels are created top down.
    for (std::size_t i = 0; i < dirPath.size(); ++i) {
        if (dirPath[i] == '/') {
            if (i + 1 - start > 1 || i == 0) prefixes.push_back(dirPath.substr(0, i + 1));
            start = i + 1;
        }
    }
    if (start < dirPath.size()) prefixes.push_back(dirPath);
    for (const auto& prefix : prefixes) {
        // The root needs no creating; any other level that fails stops the walk and returns false.
        if (prefix == "/") continue;
        if (!host::FileManager::makeDirectory(prefix)) {
            ge::log("FileUtils: create directory %s failed", prefix.c_str());
            return false;
        }
    }
    return true;
}

bool FileUtils::removeDirectory(const std::string& dirPath) {
    // Only paths ending in a slash are accepted; an empty path is passed on to the host.
    if (!dirPath.empty() && dirPath.back() != '/') return false;
    std::string failed;
    if (!host::FileManager::removeTree(dirPath, &failed)) {
        ge::log("Fail to remove: %s ", failed.c_str());
        return false;
    }
    return true;
}

bool FileUtils::removeFile(const std::string& filepath) {
    return host::FileManager::removePath(filepath);
}

// Links the file and its companions aside under the suffix, or renames them aside if linking
// fails. kept.path is the new name of fullPath itself. With linking, the old names stay until
// finishKeepingAside removes them; with renaming there is nothing left to finish.
FileUtils::KeptFile FileUtils::keepAside(const std::string& fullPath, const std::string& suffix,
                                         const std::vector<std::string>& companions) {
    KeptFile kept;
    kept.linked = host::FileManager::linkAsideWith(fullPath, suffix, companions, &kept.names);
    if (!kept.linked && !host::FileManager::renameAsideWith(fullPath, suffix, companions, &kept.names)) {
        kept.failed = true;
        return kept;
    }
    for (const host::FileManager::AsideName& name : kept.names) {
        if (name.from == fullPath) kept.path = name.to;
    }
    return kept;
}

bool FileUtils::finishKeepingAside(const KeptFile& kept) {
    return !kept.linked || host::FileManager::removeOldNames(kept.names);
}

bool FileUtils::undoKeepingAside(const KeptFile& kept) {
    return host::FileManager::takeBackNames(kept.names, kept.linked);
}

FileUtils::KeptFile FileUtils::unfinishedKeepingAside(const std::string& fullPath, const std::string& suffix,
                                                      const std::vector<std::string>& companions) const {
    // Rebuilds a KeptFile from links left by an earlier keepAside, so it can be finished or
    // undone. path is set only when the last name pair belongs to fullPath.
    KeptFile kept;
    kept.linked = true;
    kept.names = host::FileManager::linkedAsideWith(fullPath, suffix, companions);
    if (!kept.names.empty() && kept.names.back().from == fullPath) kept.path = kept.names.back().to;
    return kept;
}

std::string FileUtils::nextAsideName(const std::string& fullPath, const std::string& suffix,
                                     const std::vector<std::string>& companions) const {
    const std::string linked = linkedAsideName(fullPath, suffix, companions);
    // An existing linked aside name takes precedence over a fresh one.
    return linked.empty() ? host::FileManager::nextAsideName(fullPath, suffix, companions) : linked;
}

std::string FileUtils::linkedAsideName(const std::string& fullPath, const std::string& suffix,
                                       const std::vector<std::string>& companions) const {
    return host::FileManager::linkedAside(fullPath, suffix, companions);
}

bool FileUtils::isDirectoryWritable(const std::string& dirPath) const {
    return host::FileManager::isWritableFolder(dirPath);
}

bool FileUtils::renameFile(const std::string& path, const std::string& oldname, const std::string& name) {
    // oldname and name are appended to path as they are, so path must carry its own trailing
    // slash.
    return host::FileManager::renamePath(path + oldname, path + name);
}

std::int64_t FileUtils::getFileSize(const std::string& filepath) {
    std::string fullPath = filepath;
    if (!isAbsolutePath(filepath)) {
        fullPath = searchFullPathForFilename(filepath);
        // A relative name found nowhere gives 0, the same result as an empty file.
        if (fullPath.empty()) return 0;
    }
    return host::FileManager::fileSize(fullPath);
}

}  // namespace ge
