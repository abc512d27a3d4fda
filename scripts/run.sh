#!/usr/bin/env bash
# Installs dependencies, builds everything and starts the host program from the program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/bin/Quorvista "$@"
