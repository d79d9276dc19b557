#include "core/MusicPlayer.h"

HRESULT MusicPlayer::play() {
    return E_FAIL;
}

HRESULT MusicPlayer::pause() {
    return E_FAIL;
}

HRESULT MusicPlayer::setVolume(int) {
    return E_FAIL;
}
