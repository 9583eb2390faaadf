#!/bin/sh
# Installs build/ into a scratch prefix and checks what a user gets there:
# the programs with a manual page each and nothing of the tests; the public
# headers only, under include/botwire/, each of which compiles on its own
# as <botwire/...> with -I PREFIX/include and in the previous release's
# form ("stonerec/sgfparser.h") with -I PREFIX/include/botwire; the CMake
# package's components; and the three programs of examples/, built once
# through the CMake package and once through pkg-config, then run on a
# record and against the installed demo engine. Then the same libraries as
# shared ones (-DBOTWIRE_SHARED=ON, built in build-shared/): their SONAME,
# that they export the public API and nothing internal, and the examples
# built and run against them. Installs what is missing and builds build/
# first.
#
#   scripts/install_test.sh
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh
build=$(scripts/build.sh)
work=$(mktemp -d "${TMPDIR:-/tmp}/botwire-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
jobs=$(nproc)
fail() {
  echo "install_test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }

# Programs (every installed name starts with "botwire", so that none
# clashes with another program on PATH; the tests' programs stay out), each
# with its manual page.
programs="botwire botwire-match botwire-regress botwire-demo-engine"
for p in $programs; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not installed"
  [ -s "$prefix/share/man/man1/$p.1.gz" ] || fail "share/man/man1/$p.1.gz is not installed"
  gzip -dc "$prefix/share/man/man1/$p.1.gz" | grep -q "^\.SH" ||
    fail "share/man/man1/$p.1.gz is no manual page"
done
for p in $(ls "$prefix/bin"); do
  case "$p" in
    botwire | botwire-*) ;;
    *) fail "bin/$p is installed" ;;
  esac
done
# The usage listing is in the driver's page, under the name it was run by.
gzip -dc "$prefix/share/man/man1/botwire.1.gz" | grep -q 'Usage of botwire:' ||
  fail "botwire.1 does not hold the driver's usage listing"

# Headers: the public API only. Internal pieces (process spawning,
# descriptor I/O, the task count, the RE2 wrapper, the SGF patterns and
# tokenizers, the test helpers, the driver) are not installed, and no
# installed header needs RE2.
inc="$prefix/include"
[ "$(ls "$inc")" = botwire ] ||
  fail "include/ holds more than botwire/: $(ls "$inc" | tr '\n' ' ')"
for h in base/fdio.h base/errno_text.h gtpcommand/spawn.h gtpcommand/fdio.h gtpcommand/tasks.h gtpcommand/test_support.h \
         gtpcommand/exit_description.h gtpcommand/errno_text.h gtpanswer.h \
         textutil/byte_regex.h stonerec/sgf_patterns.h stonerec/sgf_tokenizer.h \
         stonerec/sgf_reference.h example/run_driver.h; do
  [ ! -e "$inc/botwire/$h" ] && [ ! -e "$inc/botwire/botwire/$h" ] ||
    fail "internal header installed: $h"
done
if grep -rlE '#include [<"]re2/' "$inc" | grep -q .; then
  fail "installed headers include RE2: $(grep -rlE '#include [<"]re2/' "$inc" | tr '\n' ' ')"
fi
quoted=$(cd "$inc/botwire" && grep -rhE '^#include "' --exclude-dir=botwire . | sort -u | tr '\n' ' ')
[ -z "$quoted" ] || fail "installed headers include each other in the repository's form: $quoted"
for lib in textutil stonerec botwire; do
  [ -f "$inc/botwire/$lib.h" ] || fail "no umbrella header botwire/$lib.h"
done
# New form: every header under include/botwire/ except the previous
# release's forwarders in include/botwire/botwire/.
(cd "$inc" && find botwire -name '*.h' ! -path 'botwire/botwire/*' | sort) >"$work/headers"
[ -s "$work/headers" ] || fail "no header installed"
# Previous form: the same headers with the paths of the repository.
sed 's|^botwire/\(stonerec\|textutil\)/|\1/|' "$work/headers" | grep -vE '^botwire/(textutil|stonerec|botwire)\.h$' >"$work/old-headers"
# One compiler per header, eight at a time.
compile_each() {  # LIST INCLUDE_DIR OPEN CLOSE
  xargs -P 8 -I{} sh -c 'printf "#include %s{}%s\n" "$3" "$4" |
    g++ -std=c++20 -fsyntax-only -Wall -Wextra -I"$1" -x c++ - 2>&1 ||
    echo "install_test: {} does not compile on its own with -I $2"' sh "$2" "$2" "$3" "$4" \
    <"$1"
}
compile_each "$work/headers" "$inc" "<" ">" >"$work/headers.log"
compile_each "$work/old-headers" "$inc/botwire" '"' '"' >>"$work/headers.log"
if [ -s "$work/headers.log" ]; then
  cat "$work/headers.log" >&2
  fail "installed headers do not compile on their own"
fi

# The static libraries are position-independent code: the whole of each
# links into a shared object (a plugin, a Python extension).
for a in $(find "$prefix/lib" -name 'libbotwire*.a'); do
  g++ -shared -o "$work/pic.so" -Wl,--whole-archive "$a" -Wl,--no-whole-archive \
    >"$work/pic.log" 2>&1 ||
    { cat "$work/pic.log" >&2; fail "$(basename "$a") does not link into a shared object"; }
done

# The CMake package: each library is a component, and a name that is none
# is not found.
mkdir -p "$work/components"
cat >"$work/components/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(components LANGUAGES CXX)
find_package(botwire CONFIG REQUIRED COMPONENTS stonerec)
if(NOT botwire_stonerec_FOUND OR NOT TARGET botwire::stonerec)
  message(FATAL_ERROR "stonerec: not found")
endif()
find_package(botwire CONFIG QUIET COMPONENTS botwire nosuch)
if(botwire_FOUND OR botwire_nosuch_FOUND OR NOT botwire_botwire_FOUND)
  message(FATAL_ERROR "a missing component was found")
endif()
CMAKE
cmake -S "$work/components" -B "$work/components/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/components.log" 2>&1 ||
  { cat "$work/components.log" >&2; fail "find_package(botwire COMPONENTS ...) misbehaves"; }

# The examples, on a short record of the corpus and against the installed
# demo engine.
record="$root/testdata/sgf/0001.sgf"
engine="$prefix/bin/botwire-demo-engine --playouts=50 --seed=1"
moves=$(grep -o ';[BW]\[' "$record" | wc -l)
run_examples() {  # DIR WAY
  dir=$1
  "$dir/main_line" "$record" >"$dir/main_line.out" || fail "$2: main_line failed"
  head -n 1 "$dir/main_line.out" | grep -qE '^size 19 komi 7\.5$' ||
    fail "$2: main_line's first line: $(head -n 1 "$dir/main_line.out")"
  played=$(grep -cE '^[BW] ([A-HJ-Z][0-9]+|pass)$' "$dir/main_line.out" || true)
  [ "$played" -eq "$moves" ] || fail "$2: main_line printed $played of $moves moves"

  "$dir/gtp_session" "$engine" 4 >"$dir/gtp_session.out" ||
    fail "$2: gtp_session failed: $(cat "$dir/gtp_session.out")"
  [ "$(grep -cE '^[BW] ([A-HJ-Z][0-9]+|pass|resign)$' "$dir/gtp_session.out")" -eq 4 ] &&
    head -n 1 "$dir/gtp_session.out" | grep -q '^engine: ' &&
    tail -n 1 "$dir/gtp_session.out" | grep -q '^ended: exit status 0$' ||
    { cat "$dir/gtp_session.out" >&2; fail "$2: gtp_session's output"; }

  "$dir/analysis" "$engine" >"$dir/analysis.out" || fail "$2: analysis failed"
  head -n 1 "$dir/analysis.out" | grep -qE '^move ([A-HJ-Z][0-9]+|pass|resign)$' &&
    grep -qE '^[A-HJ-Z][0-9]+ visits [0-9]+ win [0-9.]+% lcb [0-9.]+% prior [0-9.]+% pv( [A-HJ-Z][0-9]+)+$' \
      "$dir/analysis.out" ||
    { cat "$dir/analysis.out" >&2; fail "$2: analysis's output"; }
}
for way in cmake pkg-config; do
  dir="$work/examples-$way"
  pkg=OFF
  [ "$way" = pkg-config ] && pkg=ON
  { cmake -S "$root/examples" -B "$dir" -DCMAKE_PREFIX_PATH="$prefix" \
      -DEXAMPLES_PKG_CONFIG="$pkg" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF &&
    cmake --build "$dir" -j "$jobs"; } >"$work/examples-$way.log" 2>&1 ||
    { cat "$work/examples-$way.log" >&2; fail "the examples do not build with $way"; }
  run_examples "$dir" "$way"
done

# Shared libraries: the libraries alone, from a build of their own.
shared="$root/build-shared"
{ [ -f "$shared/CMakeCache.txt" ] ||
    cmake -S "$root" -B "$shared" -DBOTWIRE_SHARED=ON -DBOTWIRE_TESTS=OFF -DBOTWIRE_BENCH=OFF; } \
  >"$work/shared.log" 2>&1 &&
  cmake --build "$shared" -j "$jobs" \
    --target textutil_shared stonerec_shared botwire_shared botwire_public_headers \
      botwire_debian_changelog \
    >>"$work/shared.log" 2>&1 &&
  cmake --install "$shared" --prefix "$work/shared-prefix" --component dev >>"$work/shared.log" 2>&1 ||
  { cat "$work/shared.log" >&2; fail "the shared libraries do not build or install"; }
libdir=$(dirname "$(find "$work/shared-prefix" -name 'libbotwire.so' | head -n 1)")
[ -d "$libdir" ] || fail "no libbotwire.so installed"
version=$(sed -n 's/^project(botwire VERSION \([0-9]*\.[0-9]*\)\..*/\1/p' "$root/CMakeLists.txt")
for lib in botwire botwire-stonerec botwire-textutil; do
  so="$libdir/lib$lib.so"
  soname=$(objdump -p "$so" | sed -n 's/^ *SONAME *//p')
  [ "$soname" = "lib$lib.so.$version" ] || fail "lib$lib.so: SONAME \"$soname\", not lib$lib.so.$version"
  [ -e "$libdir/$soname" ] || fail "$soname is not installed"
  nm -D -C --defined-only "$so" | sed 's/^[0-9a-f]* . //' >"$work/$lib.symbols"
  # Everything exported is the library's own namespace; nothing internal.
  if grep -vE '^(botwire::|stonerec::|textutil::|typeinfo |typeinfo name |vtable )' \
       "$work/$lib.symbols" | grep -q .; then
    fail "lib$lib.so exports foreign symbols: $(grep -vE '^(botwire::|stonerec::|textutil::|typeinfo |vtable )' "$work/$lib.symbols" | head -n 5 | tr '\n' ';')"
  fi
  if grep -E 'SgfTokenizer|SgfRegexTokenizer|Sgf[A-Za-z]*Regex|ParseSgfRegex|gtpcommand::(Spawn|WriteAll|WriteLine|LiveTasks|WaitLiveTasks|ReserveStandardDescriptors|ErrnoText|DescribeWaitStatus)|ParseAnswerHeader' \
       "$work/$lib.symbols" | grep -q .; then
    fail "lib$lib.so exports internal symbols: $(grep -E 'Sgf[A-Za-z]*(Tokenizer|Regex)|gtpcommand::(Spawn|Write|LiveTasks|Reserve|ErrnoText|Describe)|ParseAnswerHeader' "$work/$lib.symbols" | head -n 5 | tr '\n' ';')"
  fi
done
grep -q '^stonerec::ParseSgf(' "$work/botwire-stonerec.symbols" ||
  fail "libbotwire-stonerec.so does not export ParseSgf"
grep -q '^botwire::NewGTPSession(' "$work/botwire.symbols" ||
  fail "libbotwire.so does not export NewGTPSession"
dir="$work/examples-shared"
{ cmake -S "$root/examples" -B "$dir" -DCMAKE_PREFIX_PATH="$work/shared-prefix" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF &&
  cmake --build "$dir" -j "$jobs"; } >"$work/examples-shared.log" 2>&1 ||
  { cat "$work/examples-shared.log" >&2; fail "the examples do not build against the shared libraries"; }
objdump -p "$dir/gtp_session" | grep -q "NEEDED *libbotwire.so.$version" ||
  fail "gtp_session does not link libbotwire.so.$version"
# The programs' run path names the libraries they link themselves, not
# what those link in turn (libbotwire-textutil.so), as for any prefix
# outside the loader's directories.
LD_LIBRARY_PATH="$libdir" run_examples "$dir" shared

echo "install_test: ok ($(wc -l <"$work/headers") headers, examples built with cmake, pkg-config and shared libraries, $moves moves read)"
