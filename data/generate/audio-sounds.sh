#!/usr/bin/env bash
# Synthesises the sample sounds, the music track and the intro video with the ffmpeg command.
# Usage: bash audio-sounds.sh <out-dir> <build-dir>
# Each output is made again only when it is missing or older than this script.
set -euo pipefail
out="$1"
self="${BASH_SOURCE[0]}"
source "$(dirname "$self")/sound-common.bash"
need_ffmpeg "audio-sounds: ffmpeg not found; no sounds, music or intro generated"

mkdir -p "$out/Sound" "$out/Musik"

# A click: a noise transient with a short bright ring, gone in 40 ms.
sound klick_menu.wav 0.05 \
    '(random(0)*2-1)*exp(-t*350)*0.6 + sin(2*PI*3100*t)*exp(-t*220)*0.35 + sin(2*PI*1200*t)*exp(-t*160)*0.2'

# A pop: a bubble whose pitch falls quickly from about 900 Hz, with a soft attack.
sound mouseover.wav 0.12 \
    'sin(2*PI*(260*t + 16*(1-exp(-45*t))))*exp(-t*32)*(1-exp(-t*900))*0.7'

# A coin: two bright bell tones a fourth apart, the second one ringing out.
sound pick_up_coin.wav 0.45 \
    'if(lt(t,0.075), sin(2*PI*988*t)+0.35*sin(2*PI*2964*t)+0.15*sin(2*PI*4940*t), (sin(2*PI*1319*(t-0.075))+0.35*sin(2*PI*3957*(t-0.075))+0.12*sin(2*PI*6595*(t-0.075)))*exp(-(t-0.075)*7))*0.32*(1-exp(-t*2000))'

# The music: eight bars at 96 beats a minute (20 s) over A minor, F, C and G: a plucked
# arpeggio in eighths, a bass note a bar and a quiet held chord, with a little echo.
music="$out/Musik/game.mp3"
if ! fresh "$music"; then
    bar='mod(floor(t/2.5),4)'
    root="if(eq($bar,0),220,if(eq($bar,1),174.61,if(eq($bar,2),261.63,196)))"
    third="if(eq($bar,0),1.1892,1.2599)"
    step='mod(floor(t/0.3125),8)'
    ratio="if(eq($step,0),1,if(eq($step,1),$third,if(eq($step,2),1.4983,if(eq($step,3),2,if(eq($step,4),1.4983,if(eq($step,5),$third*2,if(eq($step,6),2,$third)))))))"
    note="mod(t,0.3125)"
    pluck="(sin(2*PI*$root*$ratio*t)+0.3*sin(4*PI*$root*$ratio*t))*exp(-$note*7)*(1-exp(-$note*300))*0.28"
    bass="sin(2*PI*$root*0.5*t)*exp(-mod(t,2.5)*1.2)*0.3"
    pad="(sin(2*PI*$root*t)+sin(2*PI*$root*$third*t)+sin(2*PI*$root*1.4983*t))*0.035"
    "${ff[@]}" -f lavfi -i "aevalsrc='$pluck + $bass + $pad':s=44100:d=20" \
        -af "aecho=0.8:0.5:312:0.25,lowpass=f=6000,afade=t=in:d=0.05,afade=t=out:st=19.6:d=0.4" \
        -ac 2 -c:a libmp3lame -b:a 128k "$music"
fi

# The intro: four seconds of a desert at dawn (a sun rising over sand dunes, warm sky
# colours) with a soft wind, as WMV2 video with WMA audio in ASF.
intro="$out/intro.wmv"
if ! fresh "$intro"; then
    sun='lt(hypot(X-200,Y-(190-T*22)),28)'
    dune='gt(Y,200+12*sin(X/37+1)+8*sin(X/13))'
    r="if($dune,200+20*sin(X/29),if($sun,255,245-Y*0.1))"
    g="if($dune,150+15*sin(X/29),if($sun,225,105+Y*0.35))"
    b="if($dune,90,if($sun,150,80+Y*0.1))"
    "${ff[@]}" -f lavfi -i "color=s=400x300:r=25:d=4,geq=r='$r':g='$g':b='$b'" \
        -f lavfi -i "anoisesrc=d=4:c=pink:r=44100:a=0.25" \
        -filter_complex "[1:a]lowpass=f=700,afade=t=in:d=0.5,afade=t=out:st=3.4:d=0.6[a]" \
        -map 0:v -map "[a]" -c:v wmv2 -b:v 600k -c:a wmav2 -b:a 64k -ac 2 -f asf "$intro"
fi
