#include "foundation/Log.h"

int main(int argc, char** argv) {
    ge::log("velloria on %s", "ge 3.5");
    return 0;
}
