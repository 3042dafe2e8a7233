#!/usr/bin/env bash
# Installing and the .deb: `cmake --install --strip` puts the programs
# (stripped), the README, the copyright file, the changelog and the man
# pages (compressed) in the usual places, and `cpack -G DEB` makes a package
# whose programs, run from /usr/bin's layout, build the example set, and in
# which lintian finds no error and no warning.
#
#   install_test.sh BUILD_DIR
# Exit status 77 (skipped) where dpkg-deb, groff or file is missing; without
# lintian, its check alone is skipped, with a line that says so.
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in dpkg-deb groff file; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

programs="lgr lgrjoin lgrcut lgrpack"
pages="man1/lgr.1 man1/lgrjoin.1 man1/lgrcut.1 man1/lgrpack.1 man5/pictures.lst.5"
expected=$(for p in $programs; do echo "bin/$p"; done
           for page in $pages; do echo "share/man/$page.gz"; done
           for doc in README.md copyright changelog.gz; do echo "share/doc/lgrtools/$doc"; done)
expected=$(echo "$expected" | sort)

cmake --install "$build" --prefix "$work/prefix" --strip >/dev/null
installed=$(cd "$work/prefix" && find . -type f | sed 's|^\./||' | sort)
[ "$installed" = "$expected" ] || fail "cmake --install wrote:"$'\n'"$installed"$'\n'"expected:"$'\n'"$expected"
for p in $programs; do
  [ -x "$work/prefix/bin/$p" ] || fail "bin/$p is not executable"
  file "$work/prefix/bin/$p" | grep -q ", stripped" || fail "bin/$p is not stripped: $(file "$work/prefix/bin/$p")"
done
for page in $pages; do
  text=$(gzip -dc "$work/prefix/share/man/$page.gz")
  warnings=$(echo "$text" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
  echo "$text" | grep -q "^\.SH NAME" || fail "man page $page has no NAME section"
done
gzip -dc "$work/prefix/share/man/man1/lgr.1.gz" | grep -q "^\.SH SYNOPSIS" || fail "lgr.1 has no SYNOPSIS"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >/dev/null
debs=("$work"/deb/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb"
in_deb=$(dpkg-deb -c "${debs[0]}" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./usr/||' | sort)
[ "$in_deb" = "$expected" ] || fail "the .deb holds:"$'\n'"$in_deb"$'\n'"expected under /usr:"$'\n'"$expected"
[ "$(dpkg-deb -f "${debs[0]}" Package)" = lgrtools ] || fail "the .deb's package name"

# The programs as the .deb lays them out find each other and build a set.
dpkg-deb -x "${debs[0]}" "$work/unpacked"
"$work/unpacked/usr/bin/lgr" example "$work/set" >/dev/null
(cd "$work/set" && "$work/unpacked/usr/bin/lgr" build . </dev/null >/dev/null) || fail "lgr build from the .deb"
"$work/unpacked/usr/bin/lgr" info "$work/set/NONAME.LGR" >/dev/null || fail "lgr info of the package built from the .deb"

# lintian, as Debian checks a package: no error and no warning.
if command -v lintian >/dev/null; then
  findings=$(lintian --tag-display-limit 0 "${debs[0]}" 2>&1 | grep -E '^[EW]: ' || true)
  [ -z "$findings" ] || fail "lintian finds:"$'\n'"$findings"
else
  echo "lintian is missing (apt-get install lintian): its check of the .deb is skipped"
fi
echo "installed files, man pages and the .deb are as expected"
