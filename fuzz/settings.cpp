// The settings store as the game starts it: a settings file and a legacy
// "UserDefault.xml" of an earlier version, read key by key (which migrates the
// legacy entries), written and flushed.
#include "FuzzSupport.h"
#include "platform/UserDefault.h"
#include "platform/host/Folders.h"
#include "platform/host/UserDefaults.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>
#include <fstream>

namespace {

// Creates any missing parent folders first, then truncates, so a file left by the previous input
// is fully replaced; empty bytes still leave an empty file.
void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::scratchFolder();
    FuzzedDataProvider input(data, size);
    // Splits one input between the two files: a random-length prefix becomes the legacy file and
    // the rest the store, so on empty input both files are written empty.
    const std::string legacy = input.ConsumeRandomLengthString(size);
    const std::string store = input.ConsumeRemainingBytesAsString();
    const std::string storePath = ge::host::Folders::configDirectory() + "/UserDefaults.plist";
    const std::string legacyPath = ge::host::Folders::cachesDirectory() + "/UserDefault.xml";
    // Both files are written before getInstance below, so the store's first reads see this input's
    // contents.
    writeFile(storePath, store);
    writeFile(legacyPath, legacy);

    ge::UserDefault* settings = ge::UserDefault::getInstance();
    for (const char* key : {"init", "bgm", "se", "isHowTo"}) settings->getBoolForKey(key, true);
    for (const char* key : {"lang", "coin", "upper_no", "lower_no", "stage", "checkpoint_no"}) {
        settings->getIntegerForKey(key, 0);
    }
    for (const char* key : {"uuid", "name", "retina", "server_url"}) settings->getStringForKey(key, "");
    // Writes and flushes after the reads, so the save path runs on whatever state the reads left.
    settings->setIntegerForKey("coin", 100);
    settings->setStringForKey("name", "");
    settings->flush();
    // Dropping both singletons makes the next input start from its own files instead of values
    // cached from this one.
    ge::UserDefault::destroyInstance();
    ge::host::UserDefaults::resetStandard();

    // The error_code overloads do not throw when a file is absent; removing all three keeps this
    // input's files out of the next run.
    std::error_code ignored;
    std::filesystem::remove(storePath, ignored);
    std::filesystem::remove(storePath + ".unreadable", ignored);
    std::filesystem::remove(legacyPath, ignored);
    return 0;
}
