#!/bin/sh
# install_test.sh MODE SOURCE_DIR BUILD_DIR BIN_DIR: one check of the installed form.
# Exit 0 passed, 1 failed, 77 skipped (the reason is printed).
set -eu
mode=$1 src=$2 build=$3 bin=$4
man_dir=$src/docs/man
pages="volsum.1 volsumd.1 drivemap.1 volsum-machine.5"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/volsum-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIPPED: $*"; exit 77; }
need() { command -v "$1" >/dev/null 2>&1 || fail "$1 is missing (scripts/packages.txt: $2)"; }
# The libraries an ELF file names to be loaded with it (its NEEDED entries).
needed_of() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
# The programs of the package and its HTTP helper, as the build leaves them in $bin.
programs="volsum volsum16 volsumd drivemap volsum-fetch"
# The program under the tmux server at $1 has written "exit N" into $tmp/status (waited for up to
# ten seconds): the server is ended and the status must be $2.
end_with() {
  n=0
  until [ -s "$tmp/status" ]; do
    n=$((n + 1)); [ $n -le 200 ] || break
    sleep 0.05
  done
  tmux -S "$1" kill-server
  [ "$(cat "$tmp/status" 2>/dev/null)" = "$2" ] || fail "volsum ended with '$(cat "$tmp/status" 2>/dev/null)'"
}
# Standard error in $tmp/err is exactly the line $1.
err_is() {
  [ "$(cat "$tmp/err")" = "$1" ] || fail "stderr:
$(cat -v "$tmp/err")
want:
$1"
}

# The page as a reader sees it, without overstrike or hyphenation at line ends.
render() { MANWIDTH=200 LC_ALL=C.UTF-8 MAN_KEEP_FORMATTING= man -E UTF-8 -l "$1" 2>/dev/null | col -bx; }

# The rendered section NAME of a page (from its heading to the next heading).
section() { render "$1" | awk -v name="$2" '/^[A-Z]/ { on = ($0 == name) ; next } on'; }

# The page's synopsis lines of program $2 (the first word is the program), blanks left out.
synopsis_of() { section "$1" SYNOPSIS | awk -v p="$2" '$1 == p' | tr -d ' '; }

# Program $1 answers --help with its synopsis lines of page $2 (the usage lines before the first
# other line: "Usage: ..." and those indented under it) and --version with its name and the
# version the page is written for, each with status 0 and nothing on stderr.
linux_options_agree() {
  help=$("$bin/$1" --help 2>"$tmp/err") || fail "$1 --help exits $?"
  [ ! -s "$tmp/err" ] || fail "$1 --help wrote to stderr: $(cat "$tmp/err")"
  lines=$(echo "$help" | awk 'NR == 1 && sub(/^Usage: /, "") { print; next }
                              NR > 1 && /^       [^ ]/ { print; next } { exit }' | tr -d ' ')
  [ -n "$lines" ] || fail "$1 --help begins with no usage line"
  [ "$lines" = "$(synopsis_of "$2" "$1")" ] || fail "$1 --help's usage lines are not the synopsis of $(basename "$2"):
$lines
---
$(synopsis_of "$2" "$1")"
  version=$(grep -m1 '^\.TH ' "$2" | grep -oE '"[A-Z0-9]+ [0-9][0-9.]*"' | tr -d '"' | cut -d' ' -f2)
  [ -n "$version" ] || fail "$(basename "$2") names no version in its .TH line"
  answer=$("$bin/$1" --version 2>"$tmp/err") || fail "$1 --version exits $?"
  [ ! -s "$tmp/err" ] || fail "$1 --version wrote to stderr: $(cat "$tmp/err")"
  [ "$answer" = "$1 $version" ] || fail "$1 --version says '$answer', $(basename "$2") is for $version"
}

# own_names: of the dynamic symbol names on standard input, those that are the build's own,
# demangled: not a C or C++ library's versioned name (name@VERSION), not one of the standard
# library's (namespace std, mangled _ZNSt..., _ZTVNSt..., _ZNSaIcE... and the like, over no type
# of ours), not a mark the linker sets, not a sanitizer runtime's (the sanitizer builds).
own_names() {
  grep -v '@' |
    grep -vxE '_edata|_end|__bss_start|_init|_fini|_IO_stdin_used|_?_?data_start|__dso_handle' |
    grep -vE '^__(asan|ubsan|lsan|sanitizer)_' |
    awk '/volsum|dos_program|pm_program/ || !/^_Z(GV|Z|GVZ)?(NK?|T[VTIS]N?)?S[tabsiod]/' |
    c++filt | sort -u || true
}

# The Debian package, made from the build's install rules: $deb.
make_deb() {
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/log" 2>&1 ||
    { cat "$tmp/log" >&2; fail "cpack -G DEB failed"; }
  set -- "$tmp"/pkg/volsum_*.deb
  [ -f "$1" ] || { cat "$tmp/log" >&2; fail "cpack made no volsum_*.deb"; }
  deb=$1
}

# in_fresh_root CHECK: installs $deb with dpkg -i into a copy of this machine's own root (an
# overlay that forgets every change, in a mount namespace of its own) and runs the shell script
# CHECK there. Exits with the result; 77 where that cannot be done here.
in_fresh_root() {
  [ "$(id -u)" -eq 0 ] || skip "installing the package needs root (a mount namespace and chroot)"
  unshare -m true 2>/dev/null || skip "no mount namespace here (unshare -m)"
  cp "$deb" "$tmp/volsum.deb"
  cp "$1" "$tmp/check-inside.sh"
  cat >"$tmp/inside.sh" <<'INSIDE'
set -eu
tmp=$1
mount --make-rprivate /
mount -t tmpfs tmpfs "$tmp/mnt"
mkdir "$tmp/mnt/upper" "$tmp/mnt/work" "$tmp/mnt/root"
if ! mount -t overlay overlay -o "lowerdir=/,upperdir=$tmp/mnt/upper,workdir=$tmp/mnt/work" \
    "$tmp/mnt/root" 2>"$tmp/mount.err"; then
  echo "SKIPPED: no overlay of the root file system: $(cat "$tmp/mount.err")"
  exit 77
fi
root=$tmp/mnt/root
mount --rbind /proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/tmp"
cp "$tmp/volsum.deb" "$tmp/check-inside.sh" "$root/tmp/"
# A root of its own: no copy of the package from this machine, if it had one, and none of the
# trimming some container images do (dpkg leaving out manual pages).
grep -lsE '^path-exclude.*/usr/share/man' "$root"/etc/dpkg/dpkg.cfg.d/* | xargs -r rm -f
chroot "$root" sh -c 'dpkg -s volsum >/dev/null 2>&1 && dpkg --purge volsum >/dev/null; true'
chroot "$root" env PATH=/usr/sbin:/usr/bin:/sbin:/bin dpkg -i /tmp/volsum.deb
chroot "$root" env -i PATH=/usr/bin:/bin sh /tmp/check-inside.sh
INSIDE
  mkdir "$tmp/mnt"
  status=0
  unshare -m sh "$tmp/inside.sh" "$tmp" || status=$?
  [ $status -eq 0 ] || [ $status -eq 77 ] || fail "the check of the installed package failed"
  exit $status
}

case $mode in
man_pages_render)
  need man man-db
  need groff groff-base
  for page in $pages; do
    out=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$man_dir/$page" 2>&1 >/dev/null) ||
      fail "man cannot render $page"
    [ -z "$out" ] || fail "man warns on $page: $out"
    out=$(groff -man -ww -z "$man_dir/$page" 2>&1) || fail "groff cannot read $page"
    [ -z "$out" ] || fail "groff warns on $page: $out"
    # The NAME line is what whatis and apropos index.
    render "$man_dir/$page" | grep -q -- " - " || fail "$page has no NAME line"
  done
  ;;

options_documented)
  need man man-db
  machine=$src/examples/office.toml
  for program in volsum volsum16 volsumd; do
    usage=$(VOLSUM_SYSTEM=dos VOLSUM_MACHINE=$machine "$bin/$program" '/?' </dev/null)
    echo "$usage" | grep -q "^Usage:" || fail "$program /? printed no usage lines"
    # Which letters the program takes: every printable character after the slash, tried.
    accepted=""
    code=33
    while [ $code -le 126 ]; do
      c=$(printf "\\$(printf %03o $code)")
      out=$(VOLSUM_SYSTEM=dos VOLSUM_MACHINE=$machine "$bin/$program" "/$c" </dev/null)
      [ "$out" = "$usage" ] || accepted="$accepted $(echo "$c" | tr '[:upper:]' '[:lower:]')"
      code=$((code + 1))
    done
    accepted=$(echo $accepted | tr ' ' '\n' | sort -u | tr '\n' ' ')
    [ -n "$accepted" ] || fail "$program accepts no option at all"
    page=$man_dir/$program.1
    [ "$program" = volsum16 ] && page=$man_dir/volsum.1
    options=$(section "$page" OPTIONS)
    documented=$(echo "$options" | grep -oE '(^|[^[:alnum:]])/[[:alnum:]?]([^[:alnum:]]|$)' |
                 sed -E 's,^[^/]*/(.).*,\1,' | tr '[:upper:]' '[:lower:]' | sort -u | tr '\n' ' ')
    for letter in $accepted; do
      echo " $documented " | grep -qF " $letter " ||
        fail "$program accepts /$letter but $(basename "$page") does not describe it"
    done
    echo " $documented " | grep -qF ' ? ' || fail "$(basename "$page") does not describe /?"
    # Nothing documented that the program would answer with its usage lines.
    for letter in $documented; do
      case $letter in '?' | h) continue ;; esac
      echo " $accepted " | grep -qF " $letter " ||
        fail "$(basename "$page") describes /$letter, which $program does not accept"
    done
    # The completion offers exactly the accepted options, and the usage one.
    offered=$(bash -c '. "$1"; COMP_WORDS=("$2" /); COMP_CWORD=1; _volsum
                       printf "%s\n" "${COMPREPLY[@]}"' sh "$src/completion/volsum" "$program" |
              sed 's,^/,,; s,^\\,,' | tr '[:upper:]' '[:lower:]' | sort -u | tr '\n' ' ')
    [ "$offered" = "$(echo $accepted '?' | tr ' ' '\n' | sort -u | tr '\n' ' ')" ] ||
      fail "completion for $program offers '$offered', the program accepts '$accepted'"
    linux_options_agree "$program" "$page"
    echo "$program: accepts $accepted; page describes $documented; --help and --version agree"
  done
  # drivemap does what its page says: the synopsis is the usage line, every option described
  # is taken, anything else is refused with status 2, and the machine-file example is its output.
  page=$man_dir/drivemap.1
  linux_options_agree drivemap "$page"
  for option in $(section "$page" OPTIONS | grep -oE '(^| )--[a-z-]+' | sort -u); do
    "$bin/drivemap" "$option" >/dev/null || fail "drivemap.1 describes $option, which drivemap refuses"
  done
  for wrong in --bogus -h -x; do
    set +e
    out=$("$bin/drivemap" "$wrong" 2>"$tmp/err")
    code=$?
    set -e
    [ $code -eq 2 ] || fail "drivemap $wrong exits $code, drivemap.1 promises 2"
    [ -z "$out" ] || fail "drivemap $wrong printed a listing"
    [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "drivemap $wrong did not say why in one line"
  done
  for code in 0 1 2; do
    section "$page" "EXIT STATUS" | grep -qE "^ +$code " || fail "drivemap.1 does not describe status $code"
  done
  for name in VOLSUM_MACHINE VOLSUM_DEADLINE_MS; do
    section "$page" ENVIRONMENT | grep -qE "^ +$name\$" || fail "drivemap.1 does not describe $name"
  done
  command=$(render "$page" | grep -oE '\$ VOLSUM_MACHINE=[^ ]+ drivemap$') ||
    fail "drivemap.1 shows no machine-file example"
  example=$(render "$page" | awk -v c="$command" 'index($0, c) { on = 1; next } on && /^ *$/ { exit }
                                                  on { sub(/^ +/, ""); print }')
  file=${command#\$ VOLSUM_MACHINE=}
  file=${file% drivemap}
  listed=$(cd "$src" && VOLSUM_MACHINE=$file LC_ALL=C.UTF-8 "$bin/drivemap") ||
    fail "drivemap with VOLSUM_MACHINE=$file failed"
  [ "$listed" = "$example" ] || fail "drivemap.1's example is not what drivemap lists:
$example
---
$listed"
  # Every other argument is a path: the page's "drivemap ." names the mount df names for it; a
  # path that does not exist is named on stderr with status 1, the others still answered.
  render "$page" | grep -qxE ' +\$ drivemap \.' || fail "drivemap.1 shows no drivemap . example"
  target=$(cd "$src" && df --output=target . | sed 1d)
  here=$(cd "$src" && LC_ALL=C.UTF-8 "$bin/drivemap" .) || fail "drivemap . failed"
  case $here in
    *"  $target  "*) ;;
    *) fail "drivemap . says '$here', df names $target" ;;
  esac
  set +e
  out=$(cd "$src" && "$bin/drivemap" "$tmp/missing" . 2>"$tmp/err")
  code=$?
  set -e
  [ $code -eq 1 ] || fail "drivemap with a missing path exits $code, drivemap.1 promises 1"
  [ "$out" = "$here" ] || fail "drivemap did not answer the other path after a missing one"
  err_is "drivemap: $tmp/missing: No such file or directory"
  # The drive fields the page describes (its tags: a short one shares the line with its text)
  # are those drivemap --json writes, in its order.
  documented=$(section "$page" DESCRIPTION |
    awk '/The fields of a drive/ { on = 1; next } /^ +Texts are UTF-8/ { on = 0 }
         on && match($0, /^       [a-z_]+(, [a-z_]+)*/) {
           tag = substr($0, 8, RLENGTH - 7); gsub(/[ ,]+/, " ", tag); print tag }' | xargs)
  written=$(cd "$src" && VOLSUM_MACHINE=examples/office.toml "$bin/drivemap" --json |
    awk '/"drives"/ { on = 1; next } on && /^    }/ { exit }
         on && match($0, /^      "[a-z_]+"/) { print substr($0, 8, RLENGTH - 8) }' | xargs)
  [ -n "$written" ] || fail "drivemap --json wrote no drive"
  [ "$documented" = "$written" ] || fail "drivemap.1's JSON fields are not those drivemap --json writes:
$documented
---
$written"
  echo "drivemap: synopsis, options, statuses, the machine-file example, PATH and the JSON fields agree with the page"
  ;;

machine_keys_documented)
  reader=$src/platform/machine/machine_file.cpp
  [ -r "$reader" ] || fail "no reader at $reader"
  # The reader's keys, by the function that reads each table: name == "key" comparisons.
  awk '
    /MachineModel read\(\)/ { table = "top" }
    /void readMachine\(/ { table = "[machine]" }
    /void readRedirections\(/ { table = "[[dos_redirection]]" }
    /void readDrive\(/ { table = "[drive.X]" }
    /Overrides readDos\(/ { table = "[drive.X.dos]" }
    table != "" {
      line = $0
      while (match(line, /name == "[a-z0-9_]+"/)) {
        key = substr(line, RSTART + 9, RLENGTH - 10)
        print table " " key
        line = substr(line, RSTART + RLENGTH)
      }
    }' "$reader" | sort -u >"$tmp/reader"
  for table in top '[machine]' '[drive.X]' '[drive.X.dos]' '[[dos_redirection]]'; do
    grep -qF "$table " "$tmp/reader" ||
      fail "found no key of $table in $reader: has the reader changed shape? (this test reads its name == \"key\" tests per function)"
  done
  # The page's keys: the tag (.TP then .B key) of each entry, by the section it stands in.
  awk '
    /^\.SH TOP\\-LEVEL KEYS/ { table = "top"; next }
    /^\.SH / { table = ""; next }
    /^\.SS \[/ { table = $2; next }
    /^\.SS / { table = ""; next }
    /^\.TP/ { tag = 1; next }
    tag && table != "" && /^\.B / { print table " " $2 }
    { tag = 0 }' "$man_dir/volsum-machine.5" | sort -u >"$tmp/page"
  if ! cmp -s "$tmp/reader" "$tmp/page"; then
    echo "keys the reader accepts (<) and keys volsum-machine.5 describes (>):" >&2
    diff "$tmp/reader" "$tmp/page" >&2 || true
    fail "volsum-machine.5 and the reader disagree"
  fi
  echo "$(wc -l <"$tmp/page") keys, all described"
  # The page's example of DOS limits holds: the dialog's figure is the drive's whole geometry,
  # the console program's the one the DOS free-space answer can hold.
  example=$(render "$man_dir/volsum-machine.5" | tr -s ' \n' '  ' |
            grep -oE 'drive L: has [0-9,]+ bytes in the dialog and [0-9,]+ in volsumd /T') ||
    fail "volsum-machine.5 shows no example of DOS limits"
  dialog=$(echo "$example" | awk '{ print $4 }' | tr -d ,)
  console=$(echo "$example" | awk '{ print $10 }')
  whole=$(awk '/^\[drive\.L\]/ { on = 1; next } /^\[/ { on = 0 }
               on && $1 == "sectors_per_unit" { s = $3 } on && $1 == "units_total" { u = $3 }
               END { printf "%.0f", s * u * 512 }' "$src/examples/office.toml")
  [ "$dialog" = "$whole" ] || fail "volsum-machine.5 says $dialog bytes in the dialog, L: has $whole"
  VOLSUM_MACHINE=$src/examples/office.toml "$bin/volsumd" /T | grep -qE "^  L:  +$console " ||
    fail "volsumd /T does not list L: with $console bytes as volsum-machine.5 says"
  echo "the example of DOS limits holds: $dialog in the dialog, $console in volsumd"
  ;;

destdir_files)
  DESTDIR=$tmp/root cmake --install "$build" --prefix /usr >"$tmp/log" ||
    { cat "$tmp/log" >&2; fail "cmake --install failed"; }
  (cd "$tmp/root/usr" && find . \( -type f -o -type l \) | sed 's,^\./,,' | sort) >"$tmp/got"
  [ -z "$(cd "$tmp/root" && find . ! -path ./usr ! -path './usr/*' ! -path .)" ] ||
    fail "files outside the prefix: $(cd "$tmp/root" && find . ! -path ./usr ! -path './usr/*')"
  grep -v '^#' "$src/tests/install/expected_files.txt" | sort >"$tmp/want"
  if ! cmp -s "$tmp/want" "$tmp/got"; then
    diff "$tmp/want" "$tmp/got" >&2 || true
    fail "the installed files differ from tests/install/expected_files.txt (< expected, > got)"
  fi
  root=$tmp/root/usr
  for page in $pages; do
    gzip -dc "$root/share/man/man${page##*.}/$page.gz" | cmp -s - "$man_dir/$page" ||
      fail "$page.gz does not hold docs/man/$page"
  done
  [ -L "$root/share/man/man1/volsum16.1.gz" ] &&
    [ "$(readlink "$root/share/man/man1/volsum16.1.gz")" = volsum.1.gz ] ||
    fail "volsum16.1.gz is not a link to volsum.1.gz"
  for program in volsum volsum16 volsumd drivemap; do
    [ -x "$root/bin/$program" ] || fail "bin/$program is not executable"
  done
  out=$(VOLSUM_MACHINE=$root/share/doc/volsum/examples/office.toml "$root/bin/volsumd" /T) ||
    fail "the installed volsumd fails over the installed office example"
  echo "$out" | grep -q "^  C:" || fail "the installed volsumd listed no drive C:"
  # The installed programs find their HTTP helper: a port where nobody listens is refused by it
  # (connection refused), not for a missing helper.
  for program in volsumd drivemap; do
    code=0
    VOLSUM_MACHINE=http://127.0.0.1:1/metrics "$root/bin/$program" >/dev/null 2>"$tmp/err" ||
      code=$?
    [ $code -eq 2 ] || fail "the installed $program exits $code over a dead server, not 2"
    grep -q "connect" "$tmp/err" ||
      fail "the installed $program did not ask the dead server: $(cat "$tmp/err")"
  done
  ;;

desktop_entry)
  need desktop-file-validate desktop-file-utils
  DESTDIR=$tmp/root cmake --install "$build" --prefix /usr >"$tmp/log" ||
    { cat "$tmp/log" >&2; fail "cmake --install failed"; }
  root=$tmp/root/usr
  entry=$root/share/applications/volsum.desktop
  [ -f "$entry" ] || fail "no share/applications/volsum.desktop"
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate warns: $out"
  key() { sed -n "/^\[Desktop Entry\]/,/^\[/ s/^$1=//p" "$entry"; }
  [ "$(key Type)" = Application ] || fail "Type is '$(key Type)'"
  [ "$(key GenericName)" = "Disk free space" ] || fail "GenericName is '$(key GenericName)'"
  [ "$(key Terminal)" = false ] || fail "Terminal is '$(key Terminal)', the program opens a window"
  for key in Name Comment; do [ -n "$(key $key)" ] || fail "no $key"; done
  for category in System Monitor; do
    echo ";$(key Categories)" | grep -qF ";$category;" || fail "Categories lacks $category"
  done
  command=$(key Exec | awk '{ print $1 }')
  [ -x "$root/bin/$command" ] || fail "Exec starts $command, which is not installed in bin/"
  icon=$(key Icon)
  for size in 16 24 32 48 64 128 256; do
    [ -f "$root/share/icons/hicolor/${size}x$size/apps/$icon.png" ] ||
      fail "Icon=$icon has no ${size}x$size picture in share/icons/hicolor"
  done
  echo "$(key Name): Exec=$(key Exec), Icon=$icon in 7 sizes, Categories=$(key Categories)"
  ;;

metainfo)
  need appstreamcli appstream
  DESTDIR=$tmp/root cmake --install "$build" --prefix /usr >"$tmp/log" ||
    { cat "$tmp/log" >&2; fail "cmake --install failed"; }
  root=$tmp/root/usr
  set -- "$root"/share/metainfo/*.metainfo.xml
  [ -f "$1" ] || fail "no share/metainfo/*.metainfo.xml"
  file=$1
  out=$(appstreamcli validate --no-net --pedantic --no-color "$file" 2>&1) ||
    fail "appstreamcli validate: $out"
  echo "$out" | grep -E '^[EW]:' && fail "appstreamcli validate warns"
  tag() { tr -d '\n' <"$file" | grep -oE "<$1[^>]*>[^<]*</$1>" | sed -E 's/<[^>]*>//g'; }
  id=$(tag id)
  [ "$(basename "$file")" = "$id.metainfo.xml" ] || fail "the file of $id is $(basename "$file")"
  echo "$id" | grep -qE '^[a-z]+\.[a-z0-9]+\.[a-z0-9.]+$' || fail "id $id is not reverse-DNS"
  launchable=$(tag launchable)
  [ -f "$root/share/applications/$launchable" ] || fail "launchable $launchable is not installed"
  for binary in $(tag binary); do
    [ -x "$root/bin/$binary" ] || fail "provides $binary, which is not installed"
  done
  grep -q '<content_rating type="oars-1.1"' "$file" || fail "no OARS content rating"
  # The screenshot is a picture of the repository: its path after /plain/ names it, and its
  # size is the one the metadata gives.
  image=$(tr -d '\n' <"$file" | grep -oE '<image[^>]*>[^<]*</image>' | head -1)
  url=$(echo "$image" | sed -E 's/<[^>]*>//g')
  picture=$src/${url#*/plain/}
  [ -f "$picture" ] || fail "the screenshot $url is no file of the repository ($picture)"
  width=$(od -An -tu1 -j16 -N4 "$picture" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
  height=$(od -An -tu1 -j20 -N4 "$picture" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
  echo "$image" | grep -qF "width=\"$width\" height=\"$height\"" ||
    fail "the screenshot is $width x $height, the metadata says otherwise: $image"
  echo "$id: validated; screenshot ${url#*/plain/} ($width x $height)"
  ;;

deb_package)
  need dpkg-shlibdeps dpkg-dev
  need dpkg-deb dpkg
  need lintian lintian
  make_deb
  echo "package: $(basename "$deb")"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  names() { echo "$depends" | tr ',|' '\n\n' | awk '{ print $1 }'; }
  # The versions come from the libraries' symbols (dpkg-shlibdeps): the C library's always has one.
  echo "$depends" | tr ',' '\n' | grep -qE '^ *libc6 \(>= [0-9.]+\)$' ||
    fail "Depends names no versioned libc6"
  # Essential packages are not named (lintian: depends-on-essential-package-without-using-version).
  for package in $(names); do
    [ "$(dpkg-query -W -f '${Essential}' "$package" 2>/dev/null)" = yes ] &&
      fail "Depends names the essential package $package"
  done
  # Independent of shlibdeps: the package of every library a program links directly (its
  # NEEDED entries, found where ldd finds them) must be named, with a version where the
  # library's package gives one in its symbols or shlibs file.
  dpkg-deb -x "$deb" "$tmp/unpacked"
  for elf in $(find "$tmp/unpacked" -type f \( -perm -u+x -o -name '*.so' \)); do
    readelf -h "$elf" >/dev/null 2>&1 || continue
    needed=$(needed_of "$elf")
    [ -n "$needed" ] || fail "$(basename "$elf") needs no shared library: it is a static program"
    for name in $needed; do
      lib=$(ldconfig -p | awk -v n="$name" '$1 == n && $NF ~ /^\// { print $NF; exit }')
      [ -n "$lib" ] || continue
      owner=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null || dpkg -S "$lib" 2>/dev/null) ||
        continue
      package=${owner%%:*}
      names | grep -qxF "$package" ||
        fail "$(basename "$elf") loads $lib from $package, which Depends does not name"
    done
  done
  # The same for the libraries a program loads by name when it first needs them (dlopen): every
  # library name written in a program or module is one whose package Depends names.
  for elf in $(find "$tmp/unpacked" -type f \( -perm -u+x -o -name '*.so' \)); do
    readelf -h "$elf" >/dev/null 2>&1 || continue
    for name in $(strings "$elf" | grep -E '^lib[a-z0-9_+-]+\.so\.[0-9]+$' | sort -u); do
      lib=$(ldconfig -p | awk -v n="$name" '$1 == n && $NF ~ /^\// { print $NF; exit }')
      [ -n "$lib" ] || fail "$(basename "$elf") names $name, which this system does not have"
      owner=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null || dpkg -S "$lib" 2>/dev/null) ||
        continue
      package=${owner%%:*}
      [ "$(dpkg-query -W -f '${Essential}' "$package" 2>/dev/null)" = yes ] && continue
      names | grep -qxF "$package" ||
        fail "$(basename "$elf") may load $lib from $package, which Depends does not name"
    done
  done
  dpkg-deb -c "$deb" | awk '{ print $NF }' >"$tmp/contents"
  # The HTTP helper of a remote machine, where the programs look for it.
  grep -qx "./usr/libexec/volsum/volsum-fetch" "$tmp/contents" ||
    fail "the package has no libexec/volsum/volsum-fetch"
  for page in volsum.1 volsumd.1 drivemap.1 volsum-machine.5; do
    grep -qx "./usr/share/man/man${page##*.}/$page.gz" "$tmp/contents" ||
      fail "the package has no compressed $page"
  done
  ! grep -E '/man/.*\.[0-9]$' "$tmp/contents" || fail "the package has uncompressed manual pages"
  grep -qx ./usr/bin/volsumd "$tmp/contents" || fail "the package has no /usr/bin/volsumd"
  # Debian's own files: the machine-readable copyright and the changelog of this version.
  doc=$tmp/unpacked/usr/share/doc/volsum
  head -1 "$doc/copyright" | grep -qx \
    'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
  version=$(dpkg-deb -f "$deb" Version)
  top=$(gzip -dc "$doc/changelog.gz" | head -1)
  [ "$top" = "volsum ($version) unstable; urgency=medium" ] ||
    fail "the changelog's last entry '$top' is not version $version"
  # The description: every line within 80 columns.
  dpkg-deb -f "$deb" Description | awk 'length($0) > 80 { print; bad = 1 } END { exit bad }' ||
    fail "description lines longer than 80"
  # lintian, as Debian's archive runs it: no error, no warning (overrides, if any, are in the
  # package with their reasons).
  lintian -I --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1 || true
  grep -v '^running with root privileges' "$tmp/lintian" || true
  ! grep -qE '^[EW]: ' "$tmp/lintian" || fail "lintian reports errors or warnings"
  grep -qE '^[EWIPNXO]: |^running' "$tmp/lintian" || [ ! -s "$tmp/lintian" ] ||
    fail "lintian did not run: $(cat "$tmp/lintian")"

  # Installing it into a fresh root (see in_fresh_root).
  cat >"$tmp/check.sh" <<'CHECK'
set -eu
[ "$(command -v volsumd)" = /usr/bin/volsumd ] || { echo "volsumd is not /usr/bin/volsumd"; exit 1; }
volsumd /T > /tmp/listing || { echo "volsumd /T failed"; exit 1; }
grep -q "^VOLSUMD " /tmp/listing || { echo "volsumd /T printed no listing"; exit 1; }
VOLSUM_MACHINE=/usr/share/doc/volsum/examples/office.toml volsumd /T | grep -q "^  C:" ||
  { echo "volsumd /T over the office example listed no C:"; exit 1; }
where=$(man -w volsumd) && [ "$where" = /usr/share/man/man1/volsumd.1.gz ] ||
  { echo "man -w volsumd: ${where:-nothing}"; exit 1; }
where=$(man -w volsum16) && [ "$(readlink -f "$where")" = /usr/share/man/man1/volsum.1.gz ] ||
  { echo "man -w volsum16: ${where:-nothing}, not the page of volsum"; exit 1; }
man -w 5 volsum-machine >/dev/null || { echo "man -w 5 volsum-machine"; exit 1; }
echo "installed with dpkg -i; volsumd /T and man -w volsumd work there"
CHECK
  in_fresh_root "$tmp/check.sh"
  ;;

desktop_launch)
  need dpkg-deb dpkg
  need Xvfb xvfb
  need xdotool xdotool
  make_deb
  # As a desktop starts it: the entry's Exec line with its field codes dropped, no terminal,
  # stdin from /dev/null, on a display of its own.
  cat >"$tmp/check.sh" <<'CHECK'
set -eu
entry=/usr/share/applications/volsum.desktop
exec_line=$(sed -n '/^\[Desktop Entry\]/,/^\[/ s/^Exec=//p' "$entry" | sed -E 's/ ?%[fFuUdDnNickvm]//g')
echo "Exec=$exec_line"
exec 3> /tmp/display
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 2> /tmp/xvfb.log &
server=$!
exec 3>&-
n=0
until grep -q . /tmp/display 2>/dev/null; do
  n=$((n + 1)); [ $n -le 200 ] || { echo "Xvfb did not start: $(cat /tmp/xvfb.log)"; exit 1; }
  sleep 0.05
done
display=:$(tr -dc 0-9 < /tmp/display)
# The entry's command, as the desktop runs it: through the shell, with no terminal at all.
setsid env DISPLAY="$display" VOLSUM_MACHINE=/usr/share/doc/volsum/examples/office.toml \
  sh -c "exec $exec_line" < /dev/null > /tmp/out 2> /tmp/err &
pid=$!
window=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null |
         head -1) || true
status=0
if [ -z "$window" ]; then
  echo "no window of the program on $display; it wrote: $(head -c 400 /tmp/err)"
  status=1
else
  name=$(DISPLAY=$display xdotool getwindowname "$window")
  case $name in
    *"Disk free space"*) echo "window $window: $name" ;;
    *) echo "window $window is named '$name', not the dialog's title"; status=1 ;;
  esac
  # The X device is the module the package carries, loaded from its installed place.
  module=$(grep -oE '/usr/lib/([^/]+/)?volsum/volsum-x11\.so$' "/proc/$pid/maps" | sort -u)
  if [ -n "$module" ] && dpkg -S "$module" >/dev/null 2>&1; then
    echo "module: $module"
  else
    echo "the window's process did not load the package's X module"
    status=1
  fi
fi
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
# With the display still there, the listing into a pipe loads none of the window's libraries.
if command -v strace >/dev/null; then
  DISPLAY=$display VOLSUM_MACHINE=/usr/share/doc/volsum/examples/office.toml \
    strace -f -qq -e trace=open,openat -o /tmp/trace volsum /T < /dev/null | cat > /tmp/listing
  grep -q "^  C:" /tmp/listing || { echo "the installed volsum /T | cat listed no C:"; status=1; }
  if grep -v ENOENT /tmp/trace | grep -E 'lib(X11|Xft|fontconfig|freetype|png)|volsum-x11'; then
    echo "the installed volsum /T | cat opened the libraries above"
    status=1
  fi
fi
kill "$server"
wait "$server" 2>/dev/null || true
exit $status
CHECK
  in_fresh_root "$tmp/check.sh"
  ;;

no_x_off_terminal)
  need strace strace
  need tmux tmux
  machine=$src/examples/office.toml
  # The libraries of the window: X, its fonts and images. None may be opened off a display.
  xlibs='lib(X11|xcb|Xft|Xrender|Xau|Xdmcp|fontconfig|freetype|png|expat|brotli|z)\.so|volsum/volsum-x11\.so'
  # The terminal dialog's: curses and the terminal device. None may be opened off a terminal.
  curses='lib(ncurses|ncursesw|panel|form|menu)[^/]*\.so|volsum/volsum-terminal\.so'
  opened() { grep -E 'open(at)?\(' "$1" | grep -v ENOENT | grep -oE '"[^"]*\.so[^"]*"' | tr -d '"'; }
  # The terminal database (the colour console) and libblkid (the fallback label reader, which a
  # machine file never needs): loaded when first needed, so not for a listing into a pipe.
  lazy='lib(tinfo|blkid)\.so'
  for program in volsum volsum16 volsumd; do
    # Off a terminal: the plain listing into a pipe, with a display there to be had.
    DISPLAY=:0 VOLSUM_MACHINE=$machine strace -f -qq -e trace=open,openat -o "$tmp/trace" \
      "$bin/$program" /T </dev/null | cat >"$tmp/listing"
    grep -q "^  C:" "$tmp/listing" || fail "$program /T | cat printed no listing"
    opened "$tmp/trace" >"$tmp/libs"
    [ -s "$tmp/libs" ] || fail "strace saw no library opened by $program: is it static?"
    ! grep -E "$xlibs" "$tmp/libs" ||
      fail "$program /T | cat opened the libraries above"
    ! grep -E "$curses" "$tmp/libs" ||
      fail "$program /T | cat opened the curses libraries above"
    ! grep -E "$lazy" "$tmp/libs" || fail "$program /T | cat opened the libraries above at start"
    echo "$program /T | cat opens: $(tr '\n' ' ' <"$tmp/libs")"
  done
  # The dialog on a terminal (tmux's), quit with Alt+F4.
  socket=$tmp/tmux
  tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 24 \
    "env -u DISPLAY TERM=xterm-256color LANG=C.UTF-8 VOLSUM_MACHINE=$machine \
     strace -f -qq -e trace=open,openat -o $tmp/trace $bin/volsum; sleep 30"
  n=0
  until tmux -S "$socket" capture-pane -p | grep -q "Disk free space"; do
    n=$((n + 1))
    [ $n -le 300 ] || { tmux -S "$socket" kill-server; fail "the dialog did not appear on tmux"; }
    sleep 0.05
  done
  tmux -S "$socket" send-keys M-F4
  n=0
  until ! pgrep -f "^$bin/volsum\$" >/dev/null && [ -s "$tmp/trace" ] &&
        grep -q 'exited with\|+++ exited' "$tmp/trace"; do
    n=$((n + 1)); [ $n -le 200 ] || break
    sleep 0.05
  done
  tmux -S "$socket" kill-server
  opened "$tmp/trace" >"$tmp/libs"
  grep -q 'libncursesw' "$tmp/libs" || fail "the terminal dialog did not open ncurses: $(cat "$tmp/libs")"
  # Static programs carry the terminal device; the others load it beside the X module.
  module=$(cd "$build" && ls lib/*/volsum/volsum-terminal.so lib/volsum/volsum-terminal.so 2>/dev/null |
           head -1)
  [ -z "$module" ] || grep -q "/$module\$" "$tmp/libs" ||
    fail "the terminal dialog did not open the terminal device $module: $(cat "$tmp/libs")"
  ! grep -E "$xlibs" "$tmp/libs" || fail "the dialog on the terminal opened the libraries above"
  echo "volsum on a terminal opens: $(tr '\n' ' ' <"$tmp/libs")"
  ;;

x11_module_symbols | terminal_module_symbols)
  # A device module runs one way: it imports no name of the program that loads it (it gets the
  # program's calls it makes through its entry point) and exports its entry point alone, so that
  # the programs export nothing of theirs for it.
  name=${mode%_module_symbols}
  set -- "$build"/lib/*/volsum/volsum-$name.so "$build"/lib/volsum/volsum-$name.so
  for module; do [ -f "$module" ] && break; done
  [ -f "$module" ] || skip "no $name module in this build (static programs carry the devices)"
  nm -D --undefined-only "$module" | awk '{ print $NF }' | c++filt >"$tmp/open"
  if grep -E 'volsum|dos_program|pm_program' "$tmp/open"; then
    fail "the $name module leaves names of the program open"
  fi
  nm -D --defined-only "$module" | awk '{ print $NF }' | own_names >"$tmp/offered"
  [ "$(cat "$tmp/offered")" = "volsum_${name}_module" ] ||
    fail "the $name module exports more than its entry point volsum_${name}_module:
$(cat "$tmp/offered")"
  echo "the $name module exports volsum_${name}_module alone and imports nothing of the programs"
  ;;

program_exports)
  # The programs export no name of their own: what nm -D lists is the C and C++ libraries'
  # (their versioned names, the standard library's that its shared object binds to the
  # program's copy, the linker's section marks).
  for program in $programs; do
    [ -f "$bin/$program" ] || fail "no $bin/$program"
    nm -D --defined-only "$bin/$program" | awk '{ print $NF }' | own_names >"$tmp/own"
    [ ! -s "$tmp/own" ] || fail "$program exports names of its own:
$(head -20 "$tmp/own")
($(wc -l <"$tmp/own") in all)"
  done
  echo "the programs export no name of their own"
  ;;

program_libraries)
  # The programs start on the C library alone: the C++ runtime is in them (its shared object
  # binds about 1,650 of its own names at every start), and nothing pulls in the maths library.
  # The device modules, loaded when a window or the terminal dialog opens, carry their own.
  cache=$build/CMakeCache.txt
  grep -qE '^VOLSUM_(SANITIZE|FUZZ):BOOL=ON' "$cache" &&
    skip "the sanitizer and fuzz builds link the shared C++ runtime"
  grep -q '^VOLSUM_STATIC_CXX_RUNTIME:BOOL=OFF' "$cache" && skip "built with the shared C++ runtime"
  # A debug build calls the maths library for what optimised code does inline (floor).
  maths='libm.so.*'
  grep -q '^CMAKE_BUILD_TYPE:STRING=Debug' "$cache" && maths='none'
  modules=$(cd "$build" && ls lib/*/volsum/*.so lib/volsum/*.so 2>/dev/null || true)
  for program in $programs $modules; do
    case $program in */*) file=$build/$program ;; *) file=$bin/$program ;; esac
    [ -f "$file" ] || fail "no $file"
    needed=$(needed_of "$file")
    for lib in $needed; do
      case $lib in
      libstdc++.so.* | libgcc_s.so.* | $maths) fail "$program loads $lib at start" ;;
      esac
    done
    echo "$program: $(echo $needed)"
  done
  ;;

x11_module_missing)
  need tmux tmux
  # A program whose X module is not where it looks (a copy of it, alone in a folder whose name
  # holds an escape character): it says why in one line, the escape shown as '?', and the
  # dialog goes to the terminal.
  module_dir=$(cd "$build" && ls -d lib/*/volsum lib/volsum 2>/dev/null | head -1)
  [ -n "$module_dir" ] || skip "no X module in this build (static programs carry the X device)"
  esc=$(printf '\033')
  home="$tmp/copy${esc}[31m"
  mkdir -p "$home/bin" "$home/$module_dir"
  cp "$bin/volsum" "$home/bin/volsum"
  cp "$build/$module_dir/volsum-terminal.so" "$home/$module_dir/"
  socket=$tmp/tmux
  tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 24 \
    "env DISPLAY=:0 TERM=xterm-256color LANG=C.UTF-8 VOLSUM_MACHINE=$src/examples/office.toml \
     '$home/bin/volsum' 2>$tmp/err; echo exit \$? >$tmp/status; sleep 30"
  n=0
  until tmux -S "$socket" capture-pane -p | grep -q "Disk free space"; do
    n=$((n + 1))
    [ $n -le 300 ] || { tmux -S "$socket" kill-server; fail "no dialog on the terminal: $(cat "$tmp/err")"; }
    sleep 0.05
  done
  tmux -S "$socket" send-keys M-F4
  end_with "$socket" "exit 0"
  ! grep -q "$esc" "$tmp/err" || fail "the message carries the escape character to the terminal"
  want="volsum: the X device cannot be loaded: $tmp/copy?[31m/bin/../$module_dir/volsum-x11.so: cannot open shared object file: No such file or directory: the terminal shows the dialog"
  err_is "$want"
  echo "without its module: $(cat "$tmp/err")"
  ;;

terminal_module_missing)
  need tmux tmux
  # A program without its terminal module (a copy of it, alone): the listing into a pipe needs
  # none; the dialog on the terminal says in one line why it cannot be shown and ends with 1.
  module_dir=$(cd "$build" && ls -d lib/*/volsum lib/volsum 2>/dev/null | head -1)
  [ -n "$module_dir" ] || skip "no modules in this build (static programs carry the devices)"
  home=$tmp/copy
  mkdir -p "$home/bin"
  cp "$bin/volsum" "$home/bin/volsum"
  VOLSUM_MACHINE=$src/examples/office.toml "$home/bin/volsum" /T </dev/null | cat >"$tmp/listing"
  grep -q "^  C:" "$tmp/listing" || fail "the lone volsum /T | cat printed no listing"
  socket=$tmp/tmux
  tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 24 \
    "env -u DISPLAY TERM=xterm-256color LANG=C.UTF-8 VOLSUM_MACHINE=$src/examples/office.toml \
     '$home/bin/volsum' 2>$tmp/err; echo exit \$? >$tmp/status; sleep 30"
  end_with "$socket" "exit 1"
  want="volsum: cannot show the dialog: the terminal device cannot be loaded: $tmp/copy/bin/../$module_dir/volsum-terminal.so: cannot open shared object file: No such file or directory"
  err_is "$want"
  echo "without its terminal module: $(cat "$tmp/err")"
  ;;

*) fail "unknown mode $mode" ;;
esac
