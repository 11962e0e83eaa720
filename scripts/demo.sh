#!/usr/bin/env bash
# Installs what is missing, builds the bundle, renders the sample picture through every effect on
# the processor and on the GPU into a labelled contact sheet, and says where it is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh release
echo
build/bin/easel-render --bundle build/EaselWorks.bundle --list
echo
mkdir -p build/demo
sheet=build/demo/contact-sheet.png
rm -f "$sheet"
status=0
build/bin/easel-render --bundle build/EaselWorks.bundle --sheet samples/coffee.png "$sheet" || status=$?
echo
echo "The bundle is at $(pwd)/build/EaselWorks.bundle"
if [ -f "$sheet" ]; then
  echo "The contact sheet is at $(pwd)/$sheet"
fi
[ $status -eq 0 ] || echo "Some renders failed (see above)." >&2
exit $status
