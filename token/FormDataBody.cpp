// The multipart/form-data body of the token request: boundary from the clock, each field
// encoded as it is added, so the length is known before the first byte is sent.

#include "FormDataBody.h"

#include "QuotedPrintable.h"
#include "WireConstants.h"

#include <cstdio>
#include <utility>

namespace korvanta {

namespace {

constexpr char kBoundaryLead[] = "--------";
constexpr char kDispositionLead[] = "Content-Disposition: form-data; name=\"";
constexpr char kPartContentType[] = "Content-Type: text/plain";
constexpr char kPartTransferEncoding[] = "Content-Transfer-Encoding: quoted-printable";

}  // namespace

FormDataBody::FormDataBody() : boundary_(boundaryFromClock(std::chrono::system_clock::now())) { }

FormDataBody::FormDataBody(std::string boundary) : boundary_(std::move(boundary)) { }

std::string FormDataBody::boundaryFor(const std::tm& localTime, int millisecond)
{
    // Each field is reduced to its digit count first, so a stray value can never
    // widen the boundary past its 23 characters.
    auto wrap = [](int value, int modulus) {
        const int r = value % modulus;
        return r < 0 ? r + modulus : r;
    };
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d%02d%02d%02d%02d%02d%03d", wrap(localTime.tm_mon + 1, 100),
                  wrap(localTime.tm_mday, 100), wrap(localTime.tm_year + 1900, 100), wrap(localTime.tm_hour, 100),
                  wrap(localTime.tm_min, 100), wrap(localTime.tm_sec, 100), wrap(millisecond, 1000));
    return std::string(kBoundaryLead) + digits;
}

std::string FormDataBody::boundaryFromClock(std::chrono::system_clock::time_point now)
{
    using namespace std::chrono;
    // floor, not a cast: before 1970 a cast would round towards zero and give the
    // wrong second and a negative millisecond.
    const auto seconds = floor<std::chrono::seconds>(now);
    const auto millisecond = static_cast<int>(duration_cast<milliseconds>(now - seconds).count());
    const std::time_t asTimeT = system_clock::to_time_t(seconds);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &asTimeT);
#else
    localtime_r(&asTimeT, &local);
#endif
    return boundaryFor(local, millisecond);
}

void FormDataBody::AddFormField(std::string_view name, std::u16string_view value)
{
    SecretString part;
    const SecretString encoded = encodeQuotedPrintable(value);
    part.reserve(160 + name.size() + boundary_.size() + encoded.size());
    part.append("--").append(boundary_).append(kCrLf);
    part.append(kDispositionLead).append(name).append("\"").append(kCrLf);
    part.append(kPartContentType).append(kCrLf);
    part.append(kPartTransferEncoding).append(kCrLf);
    part.append(kCrLf);
    part.append(encoded);
    parts_.push_back(std::move(part));
}

std::string FormDataBody::contentType() const
{
    return std::string(kMultipartContentTypePrefix) + boundary_;
}

std::size_t FormDataBody::size() const
{
    std::size_t total = 0;
    for (const SecretString& part : parts_)
        total += part.size();
    // Closing line: "--" boundary "--" CR LF.
    return total + boundary_.size() + 6;
}

SecretString FormDataBody::bytes() const
{
    SecretString body;
    body.reserve(size());
    for (const SecretString& part : parts_)
        body.append(part);
    body.append("--").append(boundary_).append("--").append(kCrLf);
    return body;
}

}  // namespace korvanta
