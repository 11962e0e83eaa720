#!/usr/bin/env bash
# Installs what is missing, builds the bundle, and shows what it offers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh release
echo
build/bin/easel-render --bundle build/EaselWorks.bundle --list
echo
echo "The bundle is at $(pwd)/build/EaselWorks.bundle"
