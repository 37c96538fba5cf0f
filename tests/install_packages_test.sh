#!/usr/bin/env bash
# tools/install-packages on a list of packages this machine lacks: it takes
# the lines of the purposes asked for (and the build's), and says the one
# apt-get line that would install what is missing, then ends with status 0.
#
#   tests/install_packages_test.sh SOURCE_DIR
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$1/tools/install-packages" "$dir/"
cat > "$dir/packages.txt" <<'LIST'
# a comment, and an empty line

there-already        cmd:bash                build
lost-command         cmd:no-such-command-x   build
lost-module          py:no_such_module_x     demo test
lost-package         dpkg                    test
bench-only           cmd:no-such-command-y   bench
LIST
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo "
check() {
  local expected=$1; shift
  local said
  said=$(STATIONDIM_NO_INSTALL=1 "$dir/install-packages" "$@" 2>&1) || {
    echo "exit status $? for $*"; exit 1; }
  if [ "$said" != "$expected" ]; then
    printf 'for %s\nexpected:\n%s\ngot:\n%s\n' "$*" "$expected" "$said"
    exit 1
  fi
}
check "missing: lost-command lost-module lost-package
to install them: ${sudo}apt-get install -y lost-command lost-module lost-package
going on without them: what needs them is skipped" test
check "missing: lost-command lost-module
to install them: ${sudo}apt-get install -y lost-command lost-module
going on without them: what needs them is skipped" demo
check "missing: lost-command bench-only
to install them: ${sudo}apt-get install -y lost-command bench-only
going on without them: what needs them is skipped" bench
# ci runs the tests too.
check "missing: lost-command lost-module lost-package
to install them: ${sudo}apt-get install -y lost-command lost-module lost-package
going on without them: what needs them is skipped" ci
# The project's own list names packages this machine has, or says the line.
STATIONDIM_NO_INSTALL=1 "$1/tools/install-packages" demo test ci >/dev/null 2>&1
echo "install-packages: every case as expected"
