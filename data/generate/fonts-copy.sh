#!/usr/bin/env bash
# Sample font files: freely licensed faces from fonts-dejavu-core, copied into <out>/Fonts/ where the
# game installs its font files from.
# Usage: bash fonts-copy.sh <out-dir> <build-dir>
set -euo pipefail
out="$1"
src=/usr/share/fonts/truetype/dejavu
mkdir -p "$out/Fonts"
for f in DejaVuSans.ttf DejaVuSans-Bold.ttf; do
    if [ ! -f "$src/$f" ]; then
        echo "fonts-copy: $src/$f is missing (install fonts-dejavu-core)" >&2
        exit 1
    fi
    cp "$src/$f" "$out/Fonts/$f"
done
