#!/usr/bin/env bash
# Rebuilds the core's artwork (splash banner, window icon) and core.qrc from
# generator/drawcore.cpp.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O1 -fPIC generator/drawcore.cpp -o "$tmp/drawcore" \
    $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$tmp/drawcore" images
{
    echo '<!DOCTYPE RCC><RCC version="1.0">'
    echo '<qresource prefix="/core">'
    for f in images/*.png; do echo "    <file alias=\"$(basename "$f")\">$f</file>"; done
    echo '</qresource>'
    echo '</RCC>'
} > core.qrc
