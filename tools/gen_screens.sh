#!/usr/bin/env bash
# Saves a picture of every screen of the game under docs/screens/, for review: each
# screen built as the game shows it on the 640 x 1136 screen, headless on the virtual
# clock (tests/game/ScreenPicturesTest.cpp). Builds the game's test program (release)
# in build/screens first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/screens"
out="$root/docs/screens"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGE_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target test_game -j "${JOBS:-4}"
mkdir -p "$out"
rm -f "$out"/*.png
(cd "$build" && GE_SOURCE_DIR="$root" GE_SCREENS_DIR="$out" SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null \
    ./tests/test_game --gtest_filter='ScreenPictures.*' --gtest_also_run_disabled_tests >/dev/null)
ls "$out"/*.png | wc -l | xargs echo "screens: pictures written to $out:"
