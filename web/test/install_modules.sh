#!/usr/bin/env bash
# Installs web/node_modules exactly as package-lock.json says (npm ci) when
# it is missing or older than the lock file; the web tests need it.
#
# usage: install_modules.sh PATH-TO-npm
set -euo pipefail
npm=${1:?usage: install_modules.sh PATH-TO-npm}
cd "$(dirname "$0")/.."
if [[ -f node_modules/.package-lock.json && ! package-lock.json -nt node_modules/.package-lock.json ]]; then
    echo "web/node_modules is up to date"
    exit 0
fi
"$npm" ci --no-audit --no-fund
