#!/usr/bin/env bash
# Starts build/kelmo in a scratch folder, so that a trial run writes nothing into the source
# tree. The folder's kelmo!.ini puts the built-in virtual TI-92 on LPT1 and reads its directory
# at start, so that both panels show at once; edit it to use a real cable.
set -euo pipefail
dir="$1"
top=$(pwd)
mkdir -p "$dir"
cd "$dir"
if [[ ! -f 'kelmo!.ini' ]]; then
  cat > 'kelmo!.ini' <<'INI'
; kelmo settings for a trial run on the built-in virtual TI-92.
LPT1_DEVICE=virtual
TI_AUTO_DIR=ON
INI
fi
exec "$top/build/kelmo"
