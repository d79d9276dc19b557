#pragma once
// Elements a test builds by hand for a screen's windows, made as the window files make a button.
#include "ui/GUIDrawKlasse.h"
#include "ui/GuiElement.h"

#include <memory>

namespace testsupport {

/// A visible, clickable element of id at rect that shows its children: no pictures, no text, no
/// hover fade, drawn by owner's drawElement2.
inline std::unique_ptr<GuiElement> clickableElement(GUIDrawKlasse* owner, int id,
                                                    GuiRect rect = GuiRect(0, 0, 10, 10)) {
    GuiElementDesc desc(id, nullptr, nullptr, nullptr, nullptr);
    ScreenRect source;
    GuiBehaviour behaviour(owner, &GUIDrawKlasse::drawElement2, true, true, 0, 0, true);
    return std::make_unique<GuiElement>(&desc, &rect, &source, &behaviour, nullptr, "", GuiBorder{},
                                        GuiBorder{});
}

} // namespace testsupport
