#!/usr/bin/env bash
# Starts build/kelmo in a scratch folder, so that a trial run writes nothing into the source tree.
set -euo pipefail
dir="$1"
top=$(pwd)
cd "$dir"
exec "$top/build/kelmo"
