// Tap files, as the game's "--taps" and the stage driver read them: a file that is
// read is written back and read again to the same taps, holds and wind seed, and
// writing that gives the same text.
#include "FuzzSupport.h"
#include "platform/host/TapScript.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ge::host::TapScript script;
    std::string error;
    if (!ge::host::parseTapScript(text, script, error)) {
        if (error.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    const std::string written = ge::host::formatTapScript(script, {"comment"});
    ge::host::TapScript again;
    if (!ge::host::parseTapScript(written, again, error)) std::abort();
    if (again.taps.size() != script.taps.size() || again.hasWindSeed != script.hasWindSeed ||
        again.windSeed != script.windSeed) {
        std::abort();
    }
    for (size_t i = 0; i < script.taps.size(); ++i) {
        if (again.taps[i].frame != script.taps[i].frame || again.taps[i].hold != script.taps[i].hold) std::abort();
    }
    if (ge::host::formatTapScript(again, {"comment"}) != written) std::abort();
    return 0;
}
