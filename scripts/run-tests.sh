#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, builds the fuzz targets with clang in a tree of
# their own and runs their short regression runs (each seed corpus plus a fixed
# number of new inputs), then runs every test. Ends with CTest's summary; the
# status is a failure if either run failed. The benchmarks are built (so that
# they keep building) but not run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" "$root/scripts/debian-packages.txt" "$root/tools/debian-packages.txt"
build="$root/build/asan"
fuzz="$root/build/fuzz"
jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGE_SANITIZE=ON -DGE_BUILD_TESTS=ON -DGE_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$jobs"
# A fuzz tree that fails to build or a finding fails the command at the end, after
# the suite has run.
fuzz_status=0
(cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
       -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGE_FUZZ=ON -DGE_BUILD_TESTS=OFF >/dev/null &&
 cmake --build "$fuzz" -j "$jobs" --target fuzz_targets &&
 cd "$fuzz" && ctest --output-on-failure -j "$jobs") || fuzz_status=$?
cd "$build"
ctest --output-on-failure -j "$jobs"
if [ "$fuzz_status" -ne 0 ]; then
  echo "fuzz regression runs failed (see above, $fuzz)" >&2
  exit "$fuzz_status"
fi
