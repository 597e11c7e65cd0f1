/*
 * Checks allocateLargeBlock against sizes on both sides of the huge-page size kHugePage. Each
 * block must be writable across its whole length. Blocks of at least kHugePage must also be
 * aligned to it and, when the kernel's transparent huge pages are not set to never, carry the huge
 * page advise flag in /proc/self/smaps at their first and last byte. Zero and sizes near the top
 * of size_t must give null.
 */
#include "platform/host/LargeBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

using ge::host::allocateLargeBlock;
using ge::host::kHugePage;

// The "VmFlags" line of the mapping of this process that holds `address`, or "".
std::string mappingFlags(const void* address) {
    // Each mapping in smaps begins with a header of the form start-end in hex, followed by field
    // lines; a header sets whether the address lies in [start, end), and the VmFlags line under a
    // matching header is returned.
    const auto where = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long start = 0, end = 0;
        char dash = 0;
        std::istringstream header(line);
        // Field lines such as AnonHugePages: begin with a hex letter, so the number reads as 0xA;
        // the '-' check keeps such lines from being taken for headers.
        if (header >> std::hex >> start >> dash >> end && dash == '-') {
            inside = where >= start && where < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return "";
}

bool kernelHasHugePages() {
    // The file lists the modes with the current one in brackets; a missing file gives an empty
    // line and so false.
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(enabled, modes);
    return !modes.empty() && modes.find("[never]") == std::string::npos;
}

TEST(LargeBlockTest, BlocksOfEverySizeHoldWhatIsWrittenAndLargeOnesAreOfferedHugePages) {
    // Sizes sit one byte either side of kHugePage and far below and above it, so rounding at each
    // boundary is exercised.
    const size_t sizes[] = {1, 4096, kHugePage - 1, kHugePage, kHugePage + 1, 3 * kHugePage + 12345, 8u << 20};
    for (size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(allocateLargeBlock(bytes));
        ASSERT_NE(block, nullptr);
        // Every byte, first to last, is the block's own.
        std::memset(block, 0xA5, bytes);
        EXPECT_EQ(block[0], 0xA5);
        EXPECT_EQ(block[bytes - 1], 0xA5);
        if (bytes >= kHugePage) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHugePage, 0u);
            // The hint reached the kernel for the whole block (its first and last byte).
            if (kernelHasHugePages()) {
                // hg is the huge page advise flag; checking the last byte as well shows the advice
                // covers a block spanning several huge pages.
                EXPECT_NE(mappingFlags(block).find(" hg"), std::string::npos) << mappingFlags(block);
                EXPECT_NE(mappingFlags(block + bytes - 1).find(" hg"), std::string::npos);
            }
        }
        // Blocks are given back with std::free, so allocateLargeBlock's result must be one that
        // free accepts.
        std::free(block);
    }
}

TEST(LargeBlockTest, NothingOrTooMuchGivesNull) {
    EXPECT_EQ(allocateLargeBlock(0), nullptr);
    EXPECT_EQ(allocateLargeBlock(std::numeric_limits<size_t>::max()), nullptr);
    // Rounding this size up to a whole huge page passes the largest size_t, so the call must
    // notice the wrap and still give null.
    EXPECT_EQ(allocateLargeBlock(std::numeric_limits<size_t>::max() - kHugePage / 2), nullptr);
}

}  // namespace
