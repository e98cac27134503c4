#pragma once
// The texts the window sets on itself when it is made (its FormCreate), from the product's
// title and the version the layout holds (the hidden field Edit_SoftVer).

#include <string>
#include <string_view>

namespace korvanta {

struct WindowCaptions {
    std::u16string caption;       // the window's: the title, then the version, no separator
    std::u16string mainPage;      // the first page's caption, which is also its accessible name
    std::u16string makerAddress;  // the About page's address of the maker's site

    // `softTitle` is the window's SoftTitle, `version` its version field's text.
    static WindowCaptions of(std::u16string_view softTitle, std::u16string_view version);
};

}  // namespace korvanta
