#pragma once

#include "foundation/Ref.h"

#include <array>
#include <string>
#include <unordered_map>

namespace ge {

class GLProgram;

// The built-in GL programs, built on first use and handed out by key.
class GLProgramCache : public Ref {
  public:
    static GLProgramCache* getInstance();
    static void destroyInstance();

    ~GLProgramCache() override;

    // Null for a key that is not held (unknown, or a program that failed to build).
    // A built-in program is built (with the GL context current) when first asked for.
    GLProgram* getGLProgram(const std::string& key) const;
    // Holds the program under the key (retained), replacing any held one.
    void addGLProgram(GLProgram* program, const std::string& key);

    // Builds the 24 built-in programs at once (they are otherwise built one by
    // one when first asked for); a program that does not compile or link is
    // logged and left out.
    void loadDefaultGLPrograms();
    // Builds one built-in program of the given kind into the program; false when it fails.
    bool loadDefaultGLProgram(GLProgram* program, int kind);
    std::string getShaderMacrosForLight() const;

    // Number of built-in programs.
    static constexpr int kDefaultProgramCount = 24;
    static const char* defaultProgramKey(int kind);

  private:
    GLProgramCache() = default;
    // Builds built-in program kind and holds it under its key; null when it fails.
    GLProgram* buildDefault(int kind);

    std::unordered_map<std::string, GLProgram*> _programs;
    std::array<bool, kDefaultProgramCount> _built{};  // the built-in programs tried
};

}  // namespace ge
