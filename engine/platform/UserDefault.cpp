/*
 * Keeps boolean, integer and string settings in host::UserDefaults and drains a legacy XML file
 * into it key by key. A getter first tries migrateLegacyValue. When the file holds the key, its
 * text is converted, set in the store and returned, and the element leaves the file only after the
 * store has synchronized. Otherwise the store's value, or the default, is returned. Setters write
 * the store and then drop any legacy element the same way. Each legacy access parses the file
 * afresh through getXMLNodeForKey, and every such call is paired with deleteNode to release the
 * document.
 */
#include "platform/UserDefault.h"

#include "foundation/Log.h"
#include "platform/FileUtils.h"
#include "platform/host/FileManager.h"
#include "platform/host/Folders.h"
#include "platform/host/UserDefaults.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ge {
namespace {

constexpr const char* kLegacyFileName = "UserDefault.xml";

host::UserDefaults& store() {
    return host::UserDefaults::standard();
}

}  // namespace

// Created on the first getInstance and kept until destroyInstance; nothrow new leaves it null when
// allocation fails, and the next call tries again.
UserDefault* UserDefault::s_userDefault = nullptr;
std::string UserDefault::s_filePath;
bool UserDefault::s_isFilePathInitialized = false;

UserDefault* UserDefault::getInstance() {
    initXMLFilePath();
    if (!s_userDefault) s_userDefault = new (std::nothrow) UserDefault();
    return s_userDefault;
}

void UserDefault::destroyInstance() {
    delete s_userDefault;
    s_userDefault = nullptr;
}

void UserDefault::initXMLFilePath() {
    // The path is worked out once per process; destroyInstance does not reset it.
    if (s_isFilePathInitialized) return;
    s_filePath = host::Folders::cachesDirectory() + "/" + kLegacyFileName;
    s_isFilePathInitialized = true;
}

bool UserDefault::isXMLFileExist() {
    initXMLFilePath();
    // Existence is tested by opening for reading, so a file that is present but cannot be opened
    // counts as absent.
    FILE* file = std::fopen(s_filePath.c_str(), "r");
    if (!file) return false;
    std::fclose(file);
    return true;
}

tinyxml2::XMLElement* UserDefault::getXMLNodeForKey(const char* key, tinyxml2::XMLDocument** doc) {
    *doc = nullptr;
    if (!key || !isXMLFileExist()) return nullptr;
    auto* document = new (std::nothrow) tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!document) return nullptr;
    *doc = document;

    std::string text = FileUtils::getInstance()->getStringFromFile(s_filePath);
    if (text.empty()) {
        ge::log("can not read xml file");
        return nullptr;
    }
    document->Parse(text.c_str(), text.size());
    tinyxml2::XMLElement* root = document->RootElement();
    if (!root) {
        ge::log("read root node error");
        return nullptr;
    }
    tinyxml2::XMLElement* node = root->FirstChildElement();
    if (!node) {
        // Every key has moved out: the file is spent.
        std::remove(s_filePath.c_str());
        return nullptr;
    }
    for (; node; node = node->NextSiblingElement()) {
        // Keys are matched against element names byte for byte; the first matching element wins.
        if (std::strcmp(node->Name(), key) == 0) return node;
    }
    return nullptr;
}

void UserDefault::deleteNode(tinyxml2::XMLDocument* doc, tinyxml2::XMLElement* node) {
    if (doc && node) {
        node->Parent()->DeleteChild(node);
        // No FILE, so the document prints into memory; false keeps the output indented rather than
        // compact.
        tinyxml2::XMLPrinter printer(nullptr, false);
        doc->Print(&printer);
        // A torn legacy file would lose every key not yet moved, so it is replaced whole.
        std::size_t size = printer.CStrSize() > 0 ? static_cast<std::size_t>(printer.CStrSize() - 1) : 0;
        if (!host::FileManager::writeFileAtomically(s_filePath, printer.CStr(), size)) {
            ge::log("UserDefault: cannot save %s", s_filePath.c_str());
        }
    }
    // Released on every call, even with no node to remove; deleting a null doc does nothing.
    delete doc;
}

template <typename Store>
bool UserDefault::migrateLegacyValue(const char* key, Store storeValue) {
    tinyxml2::XMLDocument* doc = nullptr;
    tinyxml2::XMLElement* node = getXMLNodeForKey(key, &doc);
    // No file or no element: the document, if one was made, is released and the caller falls back
    // to the store.
    if (!node) {
        deleteNode(doc, nullptr);
        return false;
    }
    const char* text = node->GetText();
    // An element with no text, such as <key/>, is removed and the key reads as absent, so the
    // store or the default answers.
    if (!text) {
        deleteNode(doc, node);
        return false;
    }
    storeValue(text);
    // The value must be on disk before it leaves the legacy file; otherwise a crash
    // in between would lose it. When the store cannot write, the file keeps it.
    if (store().synchronize()) {
        deleteNode(doc, node);
    } else {
        deleteNode(doc, nullptr);
    }
    // The migrated value is returned whether or not it reached disk.
    return true;
}

void UserDefault::dropLegacyValue(const char* key) {
    tinyxml2::XMLDocument* doc = nullptr;
    tinyxml2::XMLElement* node = getXMLNodeForKey(key, &doc);
    // The old value leaves the legacy file only once the new one is on disk.
    if (node && !store().synchronize()) node = nullptr;
    deleteNode(doc, node);
}

bool UserDefault::getBoolForKey(const char* key, bool defaultValue) {
    bool value = defaultValue;
    if (migrateLegacyValue(key, [&](const char* text) {
            // Only the exact text "true" reads as true; "1" or "TRUE" read as false.
            value = std::strcmp(text, "true") == 0;
            store().setBool(key, value);
        })) {
        return value;
    }
    // A null key never reaches the store; getXMLNodeForKey already returned null for it.
    if (!key) return defaultValue;
    return store().boolForKey(key).value_or(defaultValue);
}

int UserDefault::getIntegerForKey(const char* key, int defaultValue) {
    int value = defaultValue;
    if (migrateLegacyValue(key, [&](const char* text) {
            // atoi gives 0 for text that is not a number and stops at the first non-digit: "12px"
            // gives 12.
            value = std::atoi(text);
            store().setInteger(key, value);
        })) {
        return value;
    }
    if (!key) return defaultValue;
    return store().integerForKey(key).value_or(defaultValue);
}

std::string UserDefault::getStringForKey(const char* key) {
    return getStringForKey(key, "");
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
    std::string value = defaultValue;
    if (migrateLegacyValue(key, [&](const char* text) {
            value = text;
            store().setString(key, value);
        })) {
        return value;
    }
    if (!key) return defaultValue;
    return store().stringForKey(key).value_or(defaultValue);
}

void UserDefault::setBoolForKey(const char* key, bool value) {
    // A null key touches neither the store nor the legacy file.
    if (!key) return;
    store().setBool(key, value);
    // When the legacy file holds the key, this synchronizes the store, so the setter then also
    // flushes.
    dropLegacyValue(key);
}

void UserDefault::setIntegerForKey(const char* key, int value) {
    if (!key) return;
    store().setInteger(key, value);
    dropLegacyValue(key);
}

void UserDefault::setStringForKey(const char* key, const std::string& value) {
    if (!key) return;
    store().setString(key, value);
    dropLegacyValue(key);
}

bool UserDefault::flush() {
    return store().synchronize();
}

bool UserDefault::setAndFlush(const std::map<std::string, Setting>& settings) {
    if (!store().setAndSynchronize(settings)) return false;
    // Runs only after the batch is on disk; each key the legacy file holds costs one parse and one
    // rewrite of that file.
    for (const auto& entry : settings) dropLegacyValue(entry.first.c_str());
    return true;
}

UserDefault::UnreadableFile UserDefault::takeUnreadableFile() {
    const host::UserDefaults::UnreadableFile found = store().takeUnreadableFile();
    return {found.file, found.kept};
}

void UserDefault::acknowledgeUnreadableFile() {
    store().acknowledgeUnreadableFile();
}

bool UserDefault::isMemoryOnly() {
    return store().isMemoryOnly();
}

std::string UserDefault::getFilePath() {
    return store().path();
}

}  // namespace ge
