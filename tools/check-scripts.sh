#!/usr/bin/env bash
# Runs shellcheck over every shell script of the repository, with the settings of
# .shellcheckrc; any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.sh' .ci/run | xargs -0 shellcheck
