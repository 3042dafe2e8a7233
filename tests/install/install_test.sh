#!/usr/bin/env bash
# Installing and the .deb: `cmake --install` puts the programs, the README
# and the man pages in the usual places, and `cpack -G DEB` makes a package
# whose programs, run from /usr/bin's layout, build the example set.
#
#   install_test.sh BUILD_DIR
# Exit status 77 (skipped) where dpkg-deb or groff is missing.
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in dpkg-deb groff; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

programs="lgr lgrjoin lgrcut lgrpack"
expected=$(for p in $programs; do echo "bin/$p"; echo "share/man/man1/$p.1"; done
           echo share/doc/lgrtools/README.md)
expected=$(echo "$expected" | sort)

cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed=$(cd "$work/prefix" && find . -type f | sed 's|^\./||' | sort)
[ "$installed" = "$expected" ] || fail "cmake --install wrote:"$'\n'"$installed"$'\n'"expected:"$'\n'"$expected"
for p in $programs; do
  [ -x "$work/prefix/bin/$p" ] || fail "bin/$p is not executable"
  warnings=$(groff -man -ww -z "$work/prefix/share/man/man1/$p.1" 2>&1)
  [ -z "$warnings" ] || fail "man page of $p: $warnings"
  grep -q "^\.SH NAME" "$work/prefix/share/man/man1/$p.1" || fail "man page of $p has no NAME section"
done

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
echo "installed files, man pages and the .deb are as expected"
