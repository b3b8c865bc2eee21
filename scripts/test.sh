#!/usr/bin/env bash
# Installs what the build needs (only when missing), builds everything and runs every test.
set -euo pipefail

cd "$(dirname "$0")/.."

source scripts/deps.sh
install_missing "${build_packages[@]}" "${test_packages[@]}"

cmake -S . -B build
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
