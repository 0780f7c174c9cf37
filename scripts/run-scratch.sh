#!/usr/bin/env bash
# Starts build/kelmo in a scratch folder, so that a trial run writes nothing into the source
# tree. The folder's kelmo!.ini puts the built-in virtual TI-92 on LPT1 and COM1; edit it to
# use a real cable.
set -euo pipefail
dir="$1"
top=$(pwd)
mkdir -p "$dir"
cd "$dir"
if [[ ! -f kelmo!.ini ]]; then
  cat > kelmo!.ini <<'INI'
; kelmo settings for a trial run on the built-in virtual TI-92.
LPT1_DEVICE=virtual
COM1_DEVICE=virtual
INI
fi
exec "$top/build/kelmo"
