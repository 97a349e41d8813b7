#!/usr/bin/env bash
# Builds Kandorex (installing what is missing) and runs it with the given arguments.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/setup.sh" "$here/build/release"
exec "$here/build/release/kandorex" "$@"
