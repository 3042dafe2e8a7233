# The Debian packages this project needs, in one list, and the one way the
# scripts get them: sourced by build-example, run-tests and .ci/run.
#
#   need_packages GROUP...   every package of the groups is installed first:
#                            as root by apt-get, otherwise the one
#                            "apt-get install" line that is needed is printed
#                            and the script stops (status 1).

# Building the programs (the test suite is configured with them).
packages_build="cmake ninja-build g++ libgtest-dev libgmock-dev libstb-dev"
# Running the tests: the cross-checks (ImageMagick, Pillow), the browser that
# opens lgr show's page, the .deb's checks, and the benchmarks' library.
packages_test="imagemagick python3-pil chromium dpkg-dev file groff-base lintian libbenchmark-dev"
# CI's sanitizer and fuzzing builds (clang with libFuzzer).
packages_ci="clang libclang-rt-14-dev"

need_packages() {
  local group wanted=() missing=() package
  for group in "$@"; do
    local list="packages_$group"
    wanted+=(${!list})
  done
  for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing Debian packages; install them as root with:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "installing the missing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
}
