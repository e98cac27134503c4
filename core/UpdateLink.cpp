// The update link (UpdateLink.h).

#include "UpdateLink.h"

#include "ToolTexts.h"

namespace korvanta {

std::u16string updateLink(std::u16string_view softName, std::u16string_view version)
{
    std::u16string link(texts::kUpdateLinkPrefix);
    link.append(softName).append(version);
    return link;
}

}  // namespace korvanta
