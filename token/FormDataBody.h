#pragma once
// The multipart/form-data request body. The boundary is fixed when the body is
// made; fields are encoded as they are added, so the length is known before
// anything is sent and always equals the bytes that bytes() returns. The parts and the
// whole body hold the keys, so their memory is wiped when freed.

#include "SecretMemory.h"

#include <chrono>
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta {

class FormDataBody {
public:
    // Boundary from the local clock at this moment.
    FormDataBody();
    // Boundary given by the caller (tests compare exact bytes).
    explicit FormDataBody(std::string boundary);

    // "--------" and 15 digits: month, day, 2-digit year, hour (24 h), minute, second,
    // millisecond, each zero-padded.
    static std::string boundaryFor(const std::tm& localTime, int millisecond);
    static std::string boundaryFromClock(std::chrono::system_clock::time_point now);

    // Adds one part: text/plain, quoted-printable, no file name.
    void AddFormField(std::string_view name, std::u16string_view value);

    const std::string& boundary() const { return boundary_; }
    // "multipart/form-data; boundary=" and the boundary, no quotes, no charset.
    std::string contentType() const;
    // Length of bytes(), computed without building it.
    std::size_t size() const;
    // The whole body: the parts in the order added, then "--" boundary "--" CR LF.
    SecretString bytes() const;

private:
    std::string boundary_;
    std::vector<SecretString> parts_;  // each part's header lines and encoded value
};

}  // namespace korvanta
