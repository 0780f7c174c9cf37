#!/usr/bin/env bash
# cmake --install and cpack -G DEB put both programs, their compressed manual pages, the
# copyright and the changelog in place; the pages render without a warning, and lintian (when
# it is installed) finds no error in the package.
set -euo pipefail
build=$1
exec < /dev/null
# Each step has a minute; one that takes longer is named instead of stalling the suite.
step() { timeout 60 "$@" || { echo "failed or stalled ($?): $*"; exit 1; }; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step cmake --install "$build" --prefix "$work/usr" > /dev/null
documents=(share/man/man1/kelmo.1.gz share/man/man1/kelmo-vcalc.1.gz share/doc/kelmo/copyright
           share/doc/kelmo/changelog.gz)
rules=(lib/udev/rules.d/60-kelmo-silverlink.rules)
for f in bin/kelmo bin/kelmo-vcalc "${documents[@]}" "${rules[@]}"; do
  [[ -e "$work/usr/$f" ]] || { echo "not installed: $f"; exit 1; }
done
for page in kelmo kelmo-vcalc; do
  warnings=$(MANWIDTH=80 step man --warnings -l "$work/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z "$warnings" ]] || { echo "$page(1): $warnings"; exit 1; }
done
step "$work/usr/bin/kelmo" help > /dev/null

(cd "$work" && step cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" > /dev/null)
deb=$(ls "$work"/pkg/kelmo_*.deb)
info=$(step dpkg-deb -I "$deb")
grep -q 'Depends: .*libsixel' <<< "$info" || { echo "no dependencies declared"; exit 1; }
contents=$(step dpkg-deb -c "$deb")
for f in usr/bin/kelmo usr/bin/kelmo-vcalc "${documents[@]/#/usr/}" "${rules[@]/#/usr/}"; do
  grep -q " \./$f\$" <<< "$contents" || { echo "not in the package: $f"; exit 1; }
done
if command -v lintian > /dev/null; then
  # lintian warns against running as root, on standard error; its findings are on standard output.
  findings=$(step lintian --fail-on error "$deb" 2>/dev/null) || { echo "lintian: $findings"; exit 1; }
fi
echo "installed and packaged"
