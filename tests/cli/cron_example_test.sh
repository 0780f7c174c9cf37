#!/usr/bin/env bash
# The cron example of the README, pasted as it stands, works, the built-in virtual TI-92 standing
# in for the cable: a backup, the variables in a new git repository with one commit, and a second
# night that finds nothing new and commits nothing. The manual page shows the same script.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
exec < /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

# The indented script after the README's "A nightly backup from cron", up to its blank line.
sed -n '/^A nightly backup from cron/,/^### /p' "$source_dir/README.md" |
  sed -n '/^    #!\/bin\/sh/,/^$/p' | sed -e 's/^    //' -e '/^$/d' > "$work/readme-script"
[[ -s $work/readme-script ]] || fail "no cron example in the README"
MANWIDTH=200 man -l "$source_dir/man/kelmo.1" 2>/dev/null | sed -n '/^EXAMPLES/,/^SEE ALSO/p' |
  sed -n '/#!\/bin\/sh/,/^$/p' | sed -e 's/^ *//' -e '/^$/d' > "$work/man-script"
diff "$work/readme-script" "$work/man-script" > /dev/null ||
  fail "the manual page's cron example differs from the README's: $(diff "$work/readme-script" "$work/man-script")"

sed "s#--port COM1 --device /dev/ttyUSB0#--virtual#" "$work/readme-script" > "$work/ti92-backup"
chmod +x "$work/ti92-backup"

mkdir "$work/home"
night() {
  env -i PATH="$build:/usr/bin:/bin" HOME="$work/home" GIT_AUTHOR_NAME=kelmo \
    GIT_AUTHOR_EMAIL=kelmo@example.org GIT_COMMITTER_NAME=kelmo \
    GIT_COMMITTER_EMAIL=kelmo@example.org timeout 120 "$work/ti92-backup" ||
    fail "the script failed ($?)"
}
night
ti92="$work/home/ti92"
ls "$ti92"/backup-*.92b > /dev/null 2>&1 || fail "no backup written"
ls "$ti92"/programs/*.92? > /dev/null 2>&1 || fail "no variables fetched"
[[ $(git -C "$ti92/programs" rev-list --count HEAD) == 1 ]] || fail "not one commit"
[[ -z $(git -C "$ti92/programs" status --porcelain) ]] || fail "files left out of the commit"
night
[[ $(git -C "$ti92/programs" rev-list --count HEAD) == 1 ]] || fail "a second commit of nothing new"
echo "the cron example works"
