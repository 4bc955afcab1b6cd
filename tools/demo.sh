#!/usr/bin/env bash
# Converts the shipped sample router file with the built-in defaults (the
# user's stored settings are neither read nor written) and shows the result.
# usage: tools/demo.sh BUILDDIR
set -euo pipefail

build=${1:?usage: tools/demo.sh BUILDDIR}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli="$build/bin/tolvane-cli"
[[ -x $cli ]] || { echo "demo: $cli is not built; run 'make build' first" >&2; exit 1; }

demo="$build/demo"
mkdir -p "$demo"
cp "$root/examples/sign.tap" "$demo/sign.tap"

echo "== tolvane-cli --defaults $demo/sign.tap"
"$cli" --defaults "$demo/sign.tap"
echo "== first 20 lines of $demo/sign.TXT (CR LF line ends shown as LF)"
head -n 20 "$demo/sign.TXT" | tr -d '\r'
