#!/usr/bin/env bash
# The Debian package as `make deb` makes it, made afresh in WORK: the files it
# holds, what it depends on, its changelog's version, and lintian with no
# errors (warnings are shown, and pass).
# Usage: deb_test.sh CPACK BUILD WORK
set -uo pipefail
cpack=$1 build=$2 work=$3

# Every file the package holds, and nothing else: a file that goes missing or
# one installed by mistake both fail here.
expected="./usr/bin/kestrune
./usr/bin/kestrune-cli
./usr/bin/kestrune-lsp
./usr/share/applications/kestrune.desktop
./usr/share/bash-completion/completions/kestrune-cli
./usr/share/doc/kestrune/changelog.gz
./usr/share/doc/kestrune/copyright
./usr/share/doc/kestrune/examples/chocho.mml
./usr/share/doc/kestrune/examples/kaeru.mml
./usr/share/doc/kestrune/examples/kirakira.mml
./usr/share/doc/kestrune/examples/mary.mml
./usr/share/doc/kestrune/examples/sample.mml
./usr/share/doc/kestrune/examples/yorokobi.mml
./usr/share/doc/kestrune/mml-guide.html
./usr/share/icons/hicolor/16x16/apps/kestrune.png
./usr/share/icons/hicolor/32x32/apps/kestrune.png
./usr/share/icons/hicolor/scalable/apps/kestrune.svg
./usr/share/man/man1/kestrune-cli.1.gz
./usr/share/man/man1/kestrune-lsp.1.gz
./usr/share/man/man1/kestrune.1.gz
./usr/share/mime/packages/kestrune.xml"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

rm -rf "$work" && mkdir -p "$work" || exit 1
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not make the package"
  exit 1
fi
debs=("$work"/kestrune_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: cpack made no kestrune_*.deb in $work"
  exit 1
fi
deb=${debs[0]}
echo "Package: $deb"

# Directories aside, one path a line; a link's target is left off.
actual=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
if [ "$actual" != "$expected" ]; then
  fail "the package's files are not the expected ones:"
  diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | sed 's/^</  missing:/; s/^>/  unexpected:/'
fi

# dpkg-shlibdeps finds Qt; without it CPack leaves Qt out and says nothing.
# WAV files are our own, so libsndfile is no longer needed.
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libqt6widgets6 libqt6multimedia6; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib"
done
[[ ", $depends," != *", libsndfile1"* ]] || fail "Depends names libsndfile1, which nothing loads"

# The changelog is written by hand; its newest entry has to be this version.
version=$(dpkg-deb --field "$deb" Version)
dpkg-deb --fsys-tarfile "$deb" | tar -xf - -C "$work" ./usr/share/doc/kestrune/changelog.gz 2>/dev/null
top=$(zcat "$work/usr/share/doc/kestrune/changelog.gz" 2>/dev/null | sed -n '1s/^kestrune (\([^)]*\)).*/\1/p')
[ "$top" = "$version" ] || fail "the changelog's newest entry is '${top}', the package is $version"

# Each program has its man page, and it reads: the window's is written by hand.
for page in kestrune kestrune-cli kestrune-lsp; do
  dpkg-deb --fsys-tarfile "$deb" | tar -xf - -C "$work" "./usr/share/man/man1/$page.1.gz" 2>/dev/null
  zcat "$work/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^\.SH NAME" \
    || fail "$page's man page has no NAME section"
done

# The examples are pieces a user starts from: each compiles as installed.
dpkg-deb --fsys-tarfile "$deb" | tar -xf - -C "$work" ./usr/share/doc/kestrune/examples 2>/dev/null
for piece in "$work"/usr/share/doc/kestrune/examples/*.mml; do
  "$build/kestrune-cli" --check "$piece" >/dev/null 2>&1 || fail "$(basename "$piece") does not compile"
done

echo "lintian:"
lintian --no-cfg --fail-on error "$deb" >"$work/lintian.log" 2>&1
status=$?
grep -v '^running with root privileges' "$work/lintian.log"
[ "$status" -eq 0 ] || fail "lintian found errors (E:) in the package"
# Every program in the package has a man page.
! grep -q 'no-manual-page' "$work/lintian.log" || fail "lintian finds a program without a man page"

exit $failed
