#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, builds the fuzz targets with clang, runs their
# regression runs and then every test. Ends with CTest's summary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" "$root/scripts/debian-packages.txt" "$root/tools/debian-packages.txt"
build="$root/build/asan"
jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGE_SANITIZE=ON -DGE_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"
# The fuzz targets, built with clang in a tree of their own: CTest replays each
# seed corpus and a fixed number of new inputs.
fuzz="$root/build/fuzz"
cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGE_FUZZ=ON -DGE_BUILD_TESTS=OFF >/dev/null
cmake --build "$fuzz" -j "$jobs"
(cd "$fuzz" && ctest --output-on-failure -j "$jobs")
cd "$build"
ctest --output-on-failure -j "$jobs"
