#pragma once
// A failure's text (an exception's what(), UTF-8) as the message box shows it, in UTF-16.

#include <string>
#include <string_view>

namespace korvanta {

// `utf8` decoded as the Qt window always has (QString::fromUtf8): each byte that starts no
// well-formed sequence (a stray continuation byte, C0, C1, F5..FF, a cut-off, overlong or
// surrogate sequence, one beyond U+10FFFF) becomes one U+FFFD and the decoding goes on
// with the next byte. The exchange's texts are well-formed; a system's error text in a
// locale that is not UTF-8 may not be, and is still shown rather than lost. Unlike
// QString::fromUtf8 a leading byte-order mark is kept, as in a reply; no failure text
// starts with one (a status line's bytes above 0x7F arrive as U+FFFD already).
std::u16string messageText(std::string_view utf8);

}  // namespace korvanta
