#!/usr/bin/env bash
# Synthesises the sounds of the level world and the game screen with the ffmpeg command: each one an
# aevalsrc expression of t, 16-bit PCM mono at 44100 Hz in a RIFF WAVE file.
# Usage: bash game-sounds.sh <out-dir> <build-dir>
# Each sound is made again only when it is missing or older than this script.
set -euo pipefail
out="$1"
self="${BASH_SOURCE[0]}"
source "$(dirname "$self")/sound-common.bash"
need_ffmpeg "game-sounds: ffmpeg not found; no game sounds generated"
mkdir -p "$out/Sound"

# Water poured on a field: filtered noise that swells and ebbs, with little drips.
sound water1.wav 0.9 '(random(0)*2-1)*0.5*sin(PI*t/0.9) + sin(2*PI*(900+400*sin(40*t))*t)*exp(-mod(t,0.15)*40)*0.15' 'lowpass=f=2500'
# Something built: three wooden knocks and a bright chime.
sound build2.wav 0.8 'if(lt(mod(t,0.16),0.03)*lt(t,0.48), (random(0)*2-1)*0.5 + sin(2*PI*180*t)*0.5, 0)*exp(-mod(t,0.16)*60) + if(gt(t,0.48), sin(2*PI*1568*(t-0.48))*exp(-(t-0.48)*8)*0.35, 0)'
# A goods item dropped on the ground: a soft thump.
sound drop.wav 0.25 'sin(2*PI*(140-200*t)*t)*exp(-t*18)*0.8 + (random(0)*2-1)*exp(-t*60)*0.2'
# A goods item put into the storehouse: a short rising two-note pluck.
sound storeitem.wav 0.3 'if(lt(t,0.1), sin(2*PI*660*t), sin(2*PI*990*(t-0.1))*exp(-(t-0.1)*12))*0.4*(1-exp(-t*800))'
# A refused action: two low buzzing notes falling.
sound karten_fehler.WAV 0.35 'if(lt(t,0.16), sin(2*PI*220*t)+0.3*sin(2*PI*660*t), sin(2*PI*165*t)+0.3*sin(2*PI*495*t))*0.35*exp(-mod(t,0.16)*6)'
# A card bought: a rising arpeggio of a harp.
sound shop.wav 0.7 'sin(2*PI*(523*lt(t,0.12)+659*between(t,0.12,0.24)+784*between(t,0.24,0.36)+1047*gt(t,0.36))*t)*exp(-mod(t,0.12)*10)*0.4'
# A level item finished on the map: a shimmering bell.
sound levelitem2.wav 1.0 '(sin(2*PI*1318*t)+0.5*sin(2*PI*1976*t)+0.25*sin(2*PI*2637*t))*exp(-t*4)*0.3*(1+0.3*sin(2*PI*7*t))'
# A level won: a little fanfare of three notes and a held chord.
sound endround.wav 1.6 '(sin(2*PI*(392*lt(t,0.2)+523*between(t,0.2,0.4)+659*gt(t,0.4))*t)+0.4*sin(2*PI*784*t)*gt(t,0.4))*0.3*exp(-max(t-0.4,0)*1.6)'
# The well's lever: a wooden creak and a splash.
sound brunnen.wav 1.0 'sin(2*PI*(300+120*sin(2*PI*6*t))*t)*0.25*lt(t,0.5) + (random(0)*2-1)*0.4*gt(t,0.5)*exp(-(t-0.5)*6)' 'lowpass=f=3000'
# The cart leaves: a donkey call and rolling wheels.
sound roller.wav 1.2 'sin(2*PI*(if(lt(t,0.3),520,380))*t + 3*sin(2*PI*8*t))*0.3*lt(t,0.6)*(1-exp(-t*60)) + (random(0)*2-1)*0.15*gt(t,0.4)*(0.5+0.5*sin(2*PI*9*t))' 'lowpass=f=2200'
# A mill at work: a grinding hum with a regular knock.
sound muehle.wav 1.0 '(sin(2*PI*90*t)*0.3 + (random(0)*2-1)*0.12)*(0.7+0.3*sin(2*PI*3*t)) + sin(2*PI*200*t)*exp(-mod(t,0.33)*30)*0.3' 'lowpass=f=1500'
# An oven: a crackling fire.
sound ofen.wav 1.0 '(random(0)*2-1)*0.2 + (random(0)*2-1)*lt(mod(t*7.3,1),0.05)*0.6' 'lowpass=f=3500'
# A goose: two honks.
sound gans.wav 0.6 'sin(2*PI*(480+60*sin(2*PI*30*t))*t + 2*sin(2*PI*240*t))*0.35*(lt(t,0.22)+between(t,0.32,0.55))' 'lowpass=f=2800'
# A jackal: a rising howl.
sound schakal.wav 1.0 'sin(2*PI*(500*t+300*t*t) + 1.5*sin(2*PI*6*t))*0.35*sin(PI*t)' 'lowpass=f=3000'
# A caught or dying creature: a falling whistle.
sound tier_weg.wav 0.6 'sin(2*PI*(1200*t-700*t*t))*0.35*exp(-t*3)'
# A whirlwind: a howling gust of filtered noise.
sound windhose.wav 1.5 '(random(0)*2-1)*0.5*sin(PI*t/1.5)*(0.6+0.4*sin(2*PI*3*t))' 'bandpass=f=700:width_type=h:w=500'
# A page of a story turns: a soft rustle of papyrus and a plucked harp note.
sound geschichte.wav 0.9 '(random(0)*2-1)*0.25*exp(-t*12) + sin(2*PI*(587*lt(t,0.3)+784*gt(t,0.3))*t)*0.3*exp(-mod(t,0.3)*5)*gt(t,0.05)' 'lowpass=f=4000'
# Ambient sounds of a running level: birds over the Nile, and the river's murmur.
sound vogel.wav 0.8 'sin(2*PI*(2600+500*sin(2*PI*14*t))*t)*0.2*(lt(mod(t,0.25),0.12))*exp(-t*1.5)'
sound fluss.wav 2.0 '(random(0)*2-1)*0.25*(0.7+0.3*sin(2*PI*0.5*t))' 'lowpass=f=700,afade=t=in:d=0.3'
