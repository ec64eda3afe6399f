#!/bin/sh
# carry_program.sh NM OBJCOPY IN.o OUT.o ENTRY
# Makes the DOS program's relocatable object fit into a PM executable beside the PM program's
# own code: every symbol it defines gets a prefix of its own and becomes local, except its main
# function, which becomes ENTRY. The prefix matters for inline functions and templates: the
# linker merges their copies by name even when they are local, and the DOS program's copies
# must keep reading the DOS program's own data (its text table, its application object).
set -eu
nm=$1 objcopy=$2 in=$3 out=$4 entry=$5
map=$out.symbols
# Every defined name, local ones too: the signatures of some groups (a constructor's or a
# destructor's) are local symbols of their own.
"$nm" --defined-only "$in" | awk -v entry="$entry" '
  NF == 3 && !seen[$3]++ { print $3, ($3 == "main" ? entry : "volsumd." $3) }' > "$map"
"$objcopy" --redefine-syms="$map" --keep-global-symbol="$entry" "$in" "$out"
rm -f "$map"
