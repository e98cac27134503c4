#pragma once
// The growable byte buffer that receives a reply body. The body holds the token, so
// every block the buffer leaves behind, and the buffer itself, is wiped.

#include "SecretMemory.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace korvanta {

class ResponseBuffer {
public:
    // The buffer's own memory is freed with the token request: a short body held
    // inside the string's object, where its allocator does not see it, is zeroed too.
    ~ResponseBuffer() { wipe(bytes_); }

    void append(std::string_view bytes) { bytes_.append(bytes); }
    std::string_view bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

    // All bytes decoded strictly as UTF-8 into UTF-16. A leading byte-order mark is
    // kept as U+FEFF. Any invalid sequence (bad lead or continuation byte, overlong
    // form, surrogate, value above U+10FFFF, truncated sequence) throws
    // ExchangeError("No mapping for the Unicode character exists in the target
    // multi-byte code page"); no partial text is returned, and none is left in memory.
    // The text returned is the caller's to keep or clear.
    std::u16string DataString() const;

private:
    SecretString bytes_;
};

}  // namespace korvanta
