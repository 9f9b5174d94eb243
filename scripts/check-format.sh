#!/usr/bin/env bash
# Fails when clang-format (with the repository's .clang-format) would change a C++ file.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=()
while IFS= read -r -d '' f; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files -z -- '*.cpp' '*.h')
if [ "${#bad[@]}" -gt 0 ]; then
    echo "clang-format would change these files (run: clang-format -i FILE):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "clang-format: every C++ file is formatted"
