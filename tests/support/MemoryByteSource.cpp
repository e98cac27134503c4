// The scripted ByteSource of MemoryByteSource.h: chunks handed out as the test cut
// them, then the end the test chose; the reader's limits recorded on the way.

#include "MemoryByteSource.h"

#include "Messages.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace korvanta::test {

MemoryByteSource::MemoryByteSource(std::string_view bytes, End end) : end_(end)
{
    chunk(bytes);
    if (end == End::Error)
        error_.emplace("memory source failed");
}

MemoryByteSource& MemoryByteSource::chunk(std::string_view bytes)
{
    if (!bytes.empty())
        chunks_.emplace_back(bytes);
    return *this;
}

MemoryByteSource& MemoryByteSource::endWithClose()
{
    end_ = End::Close;
    error_.reset();
    return *this;
}

MemoryByteSource& MemoryByteSource::endWithStall()
{
    end_ = End::Stall;
    error_.reset();
    return *this;
}

MemoryByteSource& MemoryByteSource::endWithError(ExchangeError error)
{
    end_ = End::Error;
    error_.emplace(std::move(error));
    return *this;
}

MemoryByteSource& MemoryByteSource::maxPerRead(std::size_t cap)
{
    cap_ = cap;
    return *this;
}

MemoryByteSource& MemoryByteSource::abortAfter(std::size_t count, ExchangeError error)
{
    abortAt_ = count;
    abortError_.emplace(std::move(error));
    return *this;
}

void MemoryByteSource::throwIfAborted()
{
    if (abortAt_ && delivered_ >= *abortAt_)
        throw *abortError_;
}

std::size_t MemoryByteSource::remaining() const
{
    std::size_t total = 0;
    for (std::size_t i = chunkIndex_; i < chunks_.size(); ++i)
        total += chunks_[i].size() - (i == chunkIndex_ ? offset_ : 0);
    return total;
}

std::size_t MemoryByteSource::read(char* buffer, std::size_t capacity, std::chrono::milliseconds limit)
{
    readLimits_.push_back(limit);
    largestCapacity_ = std::max(largestCapacity_, capacity);
    if (chunkIndex_ < chunks_.size()) {
        const std::string& current = chunks_[chunkIndex_];
        std::size_t count = std::min(capacity, current.size() - offset_);
        if (cap_ > 0)
            count = std::min(count, cap_);
        std::memcpy(buffer, current.data() + offset_, count);
        offset_ += count;
        if (offset_ == current.size()) {
            ++chunkIndex_;
            offset_ = 0;
        }
        delivered_ += count;
        return count;
    }
    switch (end_) {
    case End::Close:
        return 0;
    case End::Stall:
        throw ExchangeError(kMsgReadTimedOut);
    case End::Error:
        throw *error_;
    }
    return 0;
}

bool MemoryByteSource::waitReadable(std::chrono::milliseconds limit)
{
    waitLimits_.push_back(limit);
    if (chunkIndex_ < chunks_.size())
        return true;
    return end_ != End::Stall;
}

}  // namespace korvanta::test
