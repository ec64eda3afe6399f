#!/bin/sh
# halves_share_no_names.sh NM DOS_ARCHIVE... -- PM_ARCHIVE...
# A PM executable links both of its halves, the DOS program and the PM program, into one
# program. A name that both halves define (a global, an inline function, a template instance) is
# one entity there, and one half would run the other's code or read the other's data. Each
# program's own names live in its namespace (texts/program.h); this check fails, naming them, when
# the two halves still define a name in common. The C++ library's names are shared on purpose.
set -eu
nm=$1
shift
dos=""
while [ "$1" != "--" ]; do
  dos="$dos $1"
  shift
done
shift
for archive in $dos "$@"; do
  [ -r "$archive" ] || { echo "$archive: no such archive" >&2; exit 2; }
done
defined() {
  "$nm" --defined-only "$@" | awk 'NF == 3 && $2 ~ /^[TDBRVWiu]$/ { print $3 }' |
    grep -Ev '^_Z(T[ISV]|Z)?N?K?(S[tabsiod]|9__gnu_cxx)|^_Z(nw|na|dl|da)|^DW\.ref\.' | sort -u
}
list=$(mktemp)
trap 'rm -f "$list" "$list.dos"' EXIT
# shellcheck disable=SC2086
defined $dos > "$list.dos"
# A DOS half without names of its own means the archives were not read: no pass by default.
[ -s "$list.dos" ] || { echo "no names read from$dos" >&2; exit 2; }
defined "$@" | comm -12 "$list.dos" - > "$list"
if [ -s "$list" ]; then
  echo "both halves define these names:"
  c++filt < "$list" | sed 's/^/  /'
  exit 1
fi
echo "the halves share no name of their own ($(wc -l < "$list.dos") names of the DOS half checked)"
