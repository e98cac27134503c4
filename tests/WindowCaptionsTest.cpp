// The window's own texts as the core makes them, for either window: the caption, the first
// page's caption, the maker's address and the update link, from the product's names and
// the version the layout holds.

#include "WindowCaptions.h"

#include "KorvantaIdentity.h"
#include "ToolTexts.h"
#include "UpdateLink.h"

#include <gtest/gtest.h>

#include <string>

namespace korvanta {
namespace {

std::u16string utf16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

const std::u16string kMaker = utf16(KORVANTA_MAKER_HOST);
const std::u16string kLayoutVersion = utf16(identity::kShownVersion);

TEST(WindowCaptions, TitleAndVersionWithoutASeparatorThePageAndTheAddress)
{
    const WindowCaptions captions = WindowCaptions::of(texts::kSoftTitle, kLayoutVersion);
    EXPECT_EQ(captions.caption, u"" KORVANTA_SOFT_TITLE + kLayoutVersion);
    EXPECT_EQ(captions.mainPage, u"" KORVANTA_SOFT_TITLE);
    EXPECT_EQ(captions.makerAddress, u"http://" + kMaker + u"/");
    // The window's SoftTitle is read, not the constant: empty before the window made it.
    EXPECT_EQ(WindowCaptions::of(u"", u"2.0").caption, u"2.0");
}

TEST(UpdateLink, CarriesTheNameAndTheVersionAsTheyAre)
{
    const struct {
        const char* label;
        std::u16string version;
        std::u16string link;
    } rows[] = {
        {"layout_version", kLayoutVersion, u"http://" + kMaker + u"/?v=Velmorin" + kLayoutVersion},
        {"another_version", u"2.0.7", u"http://" + kMaker + u"/?v=Velmorin2.0.7"},
        {"not_escaped", u"3.0&x=1 #", u"http://" + kMaker + u"/?v=Velmorin3.0&x=1 #"},
        {"empty_version", u"", u"http://" + kMaker + u"/?v=Velmorin"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(updateLink(texts::kSoftName, row.version), row.link);
    }
}

}  // namespace
}  // namespace korvanta
