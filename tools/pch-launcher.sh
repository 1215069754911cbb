#!/usr/bin/env bash
# Compiler launcher of the test programs (before ccache). After making a precompiled header it
# writes beside it the checksum that ccache hashes in place of the header (CCACHE_PCH_EXTSUM, set by
# tools/build-env.sh): the contents of the files the header was made from, without their paths. The
# header itself records the clone's absolute paths, so hashing it would keep every clone in another
# folder from reusing the objects compiled with it.
set -o pipefail
"$@" || exit
out=
while [ $# -gt 0 ]; do
  [ "$1" = -o ] && out=$2
  shift
done
case "$out" in
*.pch | *.gch)
  # Without the dependency file CMake asks for ("target: file file \" lines), ccache hashes the
  # header itself.
  rm -f "$out.sum"
  [ -s "$out.d" ] || exit 0
  sed -e '1s/^[^:]*://' -e 's/\\$//' "$out.d" | tr -s ' \t' '\n\n' | sed '/^$/d' | sort -u |
    xargs cat | sha256sum >"$out.sum.tmp" && mv "$out.sum.tmp" "$out.sum"
  ;;
esac
