// D3D::loadEffect: effect files compiled for the wrapper's device.
#include "core/GameFile.h"
#include "core/Logger.h"
#include "gfx/D3D.h"
#include "platform/gpu/effectbind/DeviceEffect.h"

#include <optional>
#include <vector>

namespace {

void log7(std::string_view text) {
    std::string line = "D3D::loadEffect   ";
    line += text;
    logLine(7, 2, line);
}

} // namespace

bool D3D::loadEffect(std::unique_ptr<platform::gpu::DeviceEffect>& out, const std::string& name,
                     GobArchive* archive) {
    // Drops the effect the caller had, so a failed call leaves out empty instead of holding the
    // old one.
    out.reset();
    // Strips one leading backslash, so "\a\b.fx" becomes "a\b.fx". The view points into name, and
    // the file itself is still read under the full name.
    const std::string_view path =
        !name.empty() && name.front() == '\\' ? std::string_view(name).substr(1) : std::string_view(name);
    std::optional<std::vector<std::uint8_t>> bytes = readGameFile(name, archive);
    // Without an archive, a missing device, a missing file and a failed compile all end in one
    // message; with an archive they are told apart and the compiler's text is logged.
    if (!archive) {
        if (!device || !bytes ||
            FAILED(platform::gpu::DeviceEffect::createFromMemory(device.get(), *bytes, out, nullptr, path))) {
            out.reset();
            log7("keine effekt geladen" + name);
            return false;
        }
        return true;
    }
    if (!bytes) {
        log7("keine file geladen" + name);
        return false;
    }
    std::string errors;
    if (!device ||
        FAILED(platform::gpu::DeviceEffect::createFromMemory(device.get(), *bytes, out, &errors, path))) {
        out.reset();
        log7(" Kein Effekt geladen! Fehler code: " + errors);
        return false;
    }
    return true;
}
