// The window's own captions (WindowCaptions.h).

#include "WindowCaptions.h"

#include "ToolTexts.h"

namespace korvanta {

WindowCaptions WindowCaptions::of(std::u16string_view softTitle, std::u16string_view version)
{
    WindowCaptions captions;
    captions.caption.append(softTitle).append(version);
    captions.mainPage = softTitle;
    captions.makerAddress = texts::kMakerAddress;
    return captions;
}

}  // namespace korvanta
