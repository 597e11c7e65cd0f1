/*
 * Tests SharedLibrary opening the first name in a list that loads, and binding functions through a
 * table built by the GE_LIBRARY_POINTER and GE_LIBRARY_BIND macros. It also checks that a missing
 * library or function is logged under the feature's name. LoggedLines routes the log sink into
 * gLines so the tests can compare what was written.
 */
#include "platform/host/SharedLibrary.h"

#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ge::host::SharedLibrary;

// Guards gLines between the sink lambda and LoggedLines::all().
std::mutex gLinesMutex;
std::vector<std::string> gLines;

// Collects what is logged while it lives.
class LoggedLines {
  public:
    // Clears lines from any earlier instance before installing the sink, because every instance
    // shares gLines.
    LoggedLines() {
        std::lock_guard<std::mutex> lock(gLinesMutex);
        gLines.clear();
        ge::setLogSink([](const char* line) {
            std::lock_guard<std::mutex> lock(gLinesMutex);
            gLines.emplace_back(line);
        });
    }
    ~LoggedLines() { ge::setLogSink(nullptr); }
    std::string all() const {
        std::lock_guard<std::mutex> lock(gLinesMutex);
        std::string joined;
        for (const auto& line : gLines) joined += line + "\n";
        return joined;
    }
};

// A table the way the engine's users write theirs.
#define MATH_FUNCTIONS(X) X(cos) X(hypot)
struct MathFunctions {
    MATH_FUNCTIONS(GE_LIBRARY_POINTER)
};

TEST(SharedLibraryTest, TheFirstNameTheSystemHasIsOpenedAndItsFunctionsCalledThroughATable) {
    LoggedLines lines;
    SharedLibrary library("test maths");
    ASSERT_TRUE(library.open({"libnot-on-this-system.so.9", "libm.so.6"}));
    // table and found are declared before the expansion below and checked after it.
    MathFunctions table;
    bool found = true;
    MATH_FUNCTIONS(GE_LIBRARY_BIND)
    ASSERT_TRUE(found);
    EXPECT_DOUBLE_EQ(table.cos(0.0), 1.0);
    EXPECT_DOUBLE_EQ(table.hypot(3.0, 4.0), 5.0);
    // The first name failing to open logs nothing, because a later name opened.
    EXPECT_EQ(lines.all(), "");
}

TEST(SharedLibraryTest, AMissingLibraryOrFunctionIsLoggedWithTheFeatureAndGivesNull) {
    LoggedLines lines;
    SharedLibrary absent("flying");
    // When no name opens, the message lists every tried name, comma-separated, after the feature
    // name.
    EXPECT_FALSE(absent.open({"libnot-on-this-system.so.9", "libneither.so.1"}));
    EXPECT_FALSE(absent.isOpen());
    EXPECT_EQ(absent.find("cos"), nullptr);
    EXPECT_NE(lines.all().find("flying is not available: cannot open libnot-on-this-system.so.9, libneither.so.1"),
              std::string::npos)
        << lines.all();

    SharedLibrary maths("test maths");
    ASSERT_TRUE(maths.open({"libm.so.6"}));
    // missing starts non-null, pointing at std::cos, so the check below shows that a failed bind
    // writes nullptr.
    double (*missing)(double) = static_cast<double (*)(double)>(&std::cos);
    EXPECT_FALSE(maths.bind("no_such_function_here", &missing));
    EXPECT_EQ(missing, nullptr);
    // The message names the library that opened, libm.so.6, and the symbol that was not found.
    EXPECT_NE(lines.all().find("test maths is not available: libm.so.6 has no no_such_function_here"),
              std::string::npos)
        << lines.all();
}

}  // namespace
