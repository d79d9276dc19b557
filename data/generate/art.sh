#!/usr/bin/env bash
# Renders the sample pictures from their SVG sources in data/art into the game's data folder.
# Usage: bash art.sh <out-dir> <build-dir>
# Each picture is rendered only when its output is missing or older than its source.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
art="$(cd "$here/../art" && pwd)"
out="${1:?usage: art.sh <out-dir> <build-dir>}"
build="${2:?usage: art.sh <out-dir> <build-dir>}"
work="$build/art-work"
mkdir -p "$out" "$work"

for tool in rsvg-convert ffmpeg; do
    command -v "$tool" >/dev/null || { echo "art.sh: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

# source (in data/art) -> output (relative to <out-dir>, as the game names it)
pictures=(
    "splash_1024x768.svg Menu/splash_1024x768.jpg"
    "splash.svg          Menu/splash.png"
    "menu.svg            Menu/menu.png"
    "fenster.svg         Menu/fenster.png"
    "hilfe.svg           Menu/hilfe.png"
    "misc.svg            Misc/misc.png"
    "glanzpunkt.svg      Misc/Glanzpunkt.png"
    "partikel.svg        Game/Partikel/partikel.png"
    "black.svg           Game/DialogData/black.png"
    "geschichte.svg      Menu/geschichte.png"
)

render() {
    local src="$art/$1" dst="$out/$2"
    mkdir -p "$(dirname "$dst")"
    case "$dst" in
        *.jpg)
            local tmp="$work/$(basename "${dst%.jpg}").png"
            rsvg-convert "$src" -o "$tmp"
            ffmpeg -y -loglevel error -i "$tmp" -q:v 3 "$dst"
            ;;
        *) rsvg-convert "$src" -o "$dst" ;;
    esac
}

pids=()
for entry in "${pictures[@]}"; do
    read -r src dst <<<"$entry"
    [ "$out/$dst" -nt "$art/$src" ] && continue
    render "$src" "$dst" &
    pids+=($!)
done

status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
[ "$status" -eq 0 ] || { echo "art.sh: rendering failed" >&2; exit 1; }
