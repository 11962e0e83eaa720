#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh [release|asan].
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-release}
case "$config" in
  release) dir=build; flags=() ;;
  # The sanitized build uses clang, which also brings libFuzzer for the fuzz targets.
  asan) dir=build/asan; flags=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DEASEL_SANITIZE=ON -DEASEL_FUZZ=ON -DEASEL_BUILD_BENCH=OFF) ;;
  *) echo "build.sh: unknown configuration $config" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir"
