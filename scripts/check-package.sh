#!/usr/bin/env bash
# Checks the Debian package that `make package` built with lintian: any error or
# warning fails, and everything lintian says is shown. Overrides, where a tag is
# no fault of the package, live in packaging/ and are installed with it.
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob
debs=(build/release/kovrim_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "expected one build/release/kovrim_*.deb, found ${#debs[@]}" >&2
  exit 1
fi
echo "lintian ${debs[0]}"
lintian --fail-on error,warning --display-info "${debs[0]}"
echo "lintian: no errors or warnings"
