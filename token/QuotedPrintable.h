#pragma once
// Quoted-printable encoding of a form field value, as the token endpoint receives it.
// The values are the keys: what is made of them is wiped when freed (SecretMemory.h).

#include "SecretMemory.h"

#include <string_view>

namespace korvanta {

// Each UTF-16 code unit below 256 becomes the byte of that value; every other unit
// (each half of a surrogate pair too) becomes '?'.
SecretString toLatin1Bytes(std::u16string_view text);

// The value's bytes as quoted-printable lines, each ending in CR LF:
// - lines are cut at CR LF, lone CR and lone LF (a break at the very end opens no line);
// - 0x21..0x7E except '=' as themselves, but '.' as "=2E" at the start of an output line;
// - space/tab as themselves except as the last byte of their line ("=20"/"=09");
// - every other byte as '=' and two uppercase hex digits;
// - after a token brings the output line to 70 characters or more, a soft break "=\r\n".
// An empty value gives one empty line.
SecretString encodeQuotedPrintable(std::u16string_view value);

}  // namespace korvanta
