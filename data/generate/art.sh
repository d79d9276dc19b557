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
    "game/hintergrund.svg Game/LevelData/hintergrund.png"
    "game/kulisse.svg     Game/LevelData/kulisse.png"
    "game/pflanzen.svg    Game/LevelData/Pflanzen/pflanzen.png"
    "game/icons.svg       Game/Icons/icons.png"
    "game/brunnen.svg     Game/LevelData/Gebaeude/brunnen.png"
    "game/lager.svg       Game/LevelData/Gebaeude/lager.png"
    "game/roller.svg      Game/LevelData/Gebaeude/roller.png"
    "game/giesskanne.svg  Game/Giesskanne.png"
    "game/kaestchen.svg   Game/LevelData/Store/Kaestchen.png"
    "game/game_ani.svg    Game/game_ani.png"
    "game/game_hud.svg    Game/game_hud.png"
    "game/shop.svg        Game/shop.png"
    "game/karten.svg      Game/karten.png"
    "game/sell_gold.svg   Game/sell_gold.png"
    "game/karte.svg       Game/karte.png"
    "game/kartenzeichen.svg Game/kartenzeichen.png"
    "game/level_unsolved.svg Game/LevelItems/unsolved.png"
    "game/level_solved.svg   Game/LevelItems/solved.png"
    "game/level_copper.svg   Game/LevelItems/copper.png"
    "game/level_silver.svg   Game/LevelItems/silver.png"
    "game/level_gold.svg     Game/LevelItems/gold.png"
    "game/gebaeude.svg    Game/LevelData/Gebaeude/gebaeude.png"
    "game/futter.svg      Game/LevelData/Gebaeude/futter.png"
    "game/tiere.svg       Game/LevelData/Gebaeude/tiere.png"
    "game/windhose.svg    Game/LevelData/windhose.png"
    "game/deko.svg        Game/LevelData/Deko/deko.png"
    "story/anfang.svg     Game/DialogData/anfang.png"
    "story/markt.svg      Game/DialogData/markt.png"
    "story/fest.svg       Game/DialogData/fest.png"
    "story/figuren.svg    Game/DialogData/figuren.png"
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
