#!/usr/bin/env bash
# Builds brindlex and runs it on a fresh copy of the sample node in build/example-node.
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/deps.sh
install_missing "${build_packages[@]}"
cmake -S . -B build
cmake --build build --target brindlex -j"$(nproc)"

node=build/example-node
rm -rf "$node"
cp -r examples/node "$node"
find "$node" -name .gitkeep -delete

cd "$node"
echo
echo "=== brindlex E in $(pwd)"
status=0
../bin/brindlex E || status=$?
echo
echo "=== exit code: $status"
echo "=== last lines of brindlex.log"
# The log is code page 437 with CR LF line ends; show it readably when iconv is there.
if command -v iconv >/dev/null 2>&1; then
  tail -n 20 brindlex.log | tr -d '\r' | iconv -f CP437 -t UTF-8
else
  tail -n 20 brindlex.log | tr -d '\r'
fi
echo
echo "=== what the node holds now"
find . -mindepth 1 | sort
exit "$status"
