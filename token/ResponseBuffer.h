#pragma once
// The growable byte buffer that receives a reply body.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvanta {

class ResponseBuffer {
public:
    void append(std::string_view bytes) { bytes_.append(bytes); }
    const std::string& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

    // All bytes decoded strictly as UTF-8 into UTF-16. A leading byte-order mark is
    // kept as U+FEFF. Any invalid sequence (bad lead or continuation byte, overlong
    // form, surrogate, value above U+10FFFF, truncated sequence) throws
    // ExchangeError("No mapping for the Unicode character exists in the target
    // multi-byte code page"); no partial text is returned.
    std::u16string DataString() const;

private:
    std::string bytes_;
};

}  // namespace korvanta
