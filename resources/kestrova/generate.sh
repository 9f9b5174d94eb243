#!/usr/bin/env bash
# Rebuilds Kestrova's artwork (window icon, splash logo and band) and kestrova.qrc from
# generator/drawkestrova.cpp.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O1 -fPIC generator/drawkestrova.cpp -o "$tmp/drawkestrova" \
    $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$tmp/drawkestrova" images
{
    echo '<!DOCTYPE RCC><RCC version="1.0">'
    echo '<qresource prefix="/kestrova">'
    for f in images/*.png; do echo "    <file alias=\"$(basename "$f")\">$f</file>"; done
    echo '</qresource>'
    echo '</RCC>'
} > kestrova.qrc
