#pragma once

#include "foundation/Value.h"
#include "platform/FileUtils.h"
#include "platform/host/Bundle.h"
#include "platform/host/PropertyList.h"

#include <string>

namespace ge {

// The file service of this platform: relative names are looked up in the
// application bundle, the writable path is the documents folder, and property
// lists (XML) are read into and written from Value trees.
class FileUtilsApple : public FileUtils {
  public:
    std::string getWritablePath() const override;

    // Missing, unreadable or malformed property lists, and roots of another kind,
    // give an empty result and one log line.
    ValueMap getValueMapFromFile(const std::string& filename) override;
    ValueMap getValueMapFromData(const char* filedata, int filesize) override;
    // Atomic: the previous file stays whole when the write fails.
    bool writeToFile(const ValueMap& dict, const std::string& fullPath) override;
    ValueVector getValueVectorFromFile(const std::string& filename) override;

  protected:
    friend class FileUtils;
    FileUtilsApple();

    bool isFileExistInternal(const std::string& filePath) const override;
    std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                   const std::string& filename) const override;

  private:
    host::Bundle _bundle;
};

// Property-list objects to values: strings, booleans, integers (cut to 32 bits),
// reals (as DOUBLE), dictionaries and arrays; dates and data are left out.
void addValueToValueMap(const std::string& key, const host::PlistObject& object, ValueMap& dict);
void addItemToValueVector(const host::PlistObject& object, ValueVector& array);
// Values to property-list objects; NONE, BYTE and integer-keyed maps are left out.
void addObjectToNSDictionary(const std::string& key, const Value& value, host::PlistObject& dict);
void addObjectToNSArray(const Value& value, host::PlistObject& array);

}  // namespace ge
