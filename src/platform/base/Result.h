#pragma once
// Result codes: 32-bit values with the numbers the game's logic compares against.
// A negative value means failure. Later parts of the layer add their own codes here.
#include <cstdint>

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);

inline constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

namespace platform {

/// The closing call of a begin/end (lock/unlock, acquire/unacquire) pair: when `open` is set it is
/// cleared and the call answers S_OK; when it is not, nothing changes and the call answers
/// `notOpen`, the result code of the object that owns the flag.
inline HRESULT closeIfOpen(bool& open, HRESULT notOpen) {
    if (!open)
        return notOpen;
    open = false;
    return S_OK;
}

} // namespace platform
