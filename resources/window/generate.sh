#!/usr/bin/env bash
# Rebuilds the window's artwork (PNGs and window.qrc) from generator/drawartwork.cpp.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O1 -fPIC generator/drawartwork.cpp -o "$tmp/drawartwork" \
    $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$tmp/drawartwork" images
{
    echo '<!DOCTYPE RCC><RCC version="1.0">'
    echo '<qresource prefix="/window">'
    for f in images/*.png; do echo "    <file>$f</file>"; done
    echo '</qresource>'
    echo '</RCC>'
} > window.qrc
