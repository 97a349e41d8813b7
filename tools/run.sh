#!/usr/bin/env bash
# Builds Kandorex (installing what is missing) and runs it with the given arguments.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Only the program: the test suites would hold up the first listing for a minute or more.
KANDOREX_TARGET=kandorex "$here/tools/setup.sh" "$here/build/release"
exec "$here/build/release/kandorex" "$@"
