// The empty-key checks (KeyCheck.h) with their messages from ToolTexts.h.

#include "KeyCheck.h"

#include "ToolTexts.h"

namespace korvanta {

std::optional<std::u16string_view> emptyKeyMessage(std::u16string_view apiKey, std::u16string_view secretKey)
{
    if (apiKey.empty())
        return texts::kMsgFillApiKey;
    if (secretKey.empty())
        return texts::kMsgFillSecretKey;
    return std::nullopt;
}

}  // namespace korvanta
