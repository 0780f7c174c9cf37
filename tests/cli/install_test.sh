#!/usr/bin/env bash
# cmake --install and cpack -G DEB put both programs and their manual pages in place, and the
# pages render without a warning.
set -euo pipefail
build=$1
exec < /dev/null
# Each step has a minute; one that takes longer is named instead of stalling the suite.
step() { timeout 60 "$@" || { echo "failed or stalled ($?): $*"; exit 1; }; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step cmake --install "$build" --prefix "$work/usr" > /dev/null
for f in bin/kelmo bin/kelmo-vcalc share/man/man1/kelmo.1 share/man/man1/kelmo-vcalc.1 \
         lib/udev/rules.d/60-kelmo-silverlink.rules; do
  [[ -e "$work/usr/$f" ]] || { echo "not installed: $f"; exit 1; }
done
for page in kelmo kelmo-vcalc; do
  warnings=$(MANWIDTH=80 step man --warnings -l "$work/usr/share/man/man1/$page.1" 2>&1 >/dev/null)
  [[ -z "$warnings" ]] || { echo "$page(1): $warnings"; exit 1; }
done
step "$work/usr/bin/kelmo" help > /dev/null

(cd "$work" && step cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" > /dev/null)
deb=$(ls "$work"/pkg/kelmo_*.deb)
info=$(step dpkg-deb -I "$deb")
grep -q 'Depends: .*libsixel' <<< "$info" || { echo "no dependencies declared"; exit 1; }
contents=$(step dpkg-deb -c "$deb")
for f in ./usr/bin/kelmo ./usr/bin/kelmo-vcalc ./usr/share/man/man1/kelmo.1 ./usr/share/man/man1/kelmo-vcalc.1 \
         ./usr/lib/udev/rules.d/60-kelmo-silverlink.rules; do
  grep -q " $f\$" <<< "$contents" || { echo "not in the package: $f"; exit 1; }
done
echo "installed and packaged"
