# What the sound generators share (sourced, not run): the ffmpeg command, the freshness test and
# one synthesised effect. The caller sets out (the output folder) and self (its own path: an
# output older than the generator is made again).
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y -fflags +bitexact)

# Exits the generator with the note when there is no ffmpeg: the data is built without its sounds.
need_ffmpeg() {
    if ! command -v ffmpeg >/dev/null 2>&1; then
        echo "$1" >&2
        exit 0
    fi
}

# Is the output there and newer than the generator?
fresh() { [ -s "$1" ] && [ "$1" -nt "$self" ]; }

# sound <file> <seconds> <expression> [extra filter]: one effect in $out/Sound, an aevalsrc
# expression of t, 16-bit PCM mono at 44100 Hz, faded out over its last 10 ms.
sound() {
    local name="$1" seconds="$2" expr="$3" extra="${4:-}"
    local file="$out/Sound/$name"
    fresh "$file" && return 0
    local fade
    fade="afade=t=out:st=$(awk -v s="$seconds" 'BEGIN { printf "%.3f", s - 0.01 }'):d=0.01"
    "${ff[@]}" -f lavfi -i "aevalsrc='$expr':s=44100:d=$seconds" \
        -af "${extra:+$extra,}$fade" -c:a pcm_s16le -ar 44100 -ac 1 -bitexact "$file"
}
