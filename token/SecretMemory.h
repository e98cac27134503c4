#pragma once
// Memory that holds the keys or the token on their way to the socket and back: every
// block is zeroed before it goes back to the allocator, so freed memory keeps neither.
// The system's own wipe (explicit_bzero, SecureZeroMemory) rather than OpenSSL's
// cleanse: the body is built before OpenSSL is loaded, and this library reaches OpenSSL
// only through the TLS table.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace korvanta {

// Zeroes `size` bytes at `block` in a way the compiler may not leave out (each platform's
// own call, in platform/*/SecureWipe*.cpp).
void wipeMemory(void* block, std::size_t size) noexcept;

// std::allocator that zeroes each block it frees. A string or vector using it leaves
// nothing behind when it grows into a bigger block, as well as when it goes.
template <typename T> class WipingAllocator {
public:
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <typename U> WipingAllocator(const WipingAllocator<U>&) noexcept { }

    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }

    void deallocate(T* block, std::size_t count) noexcept
    {
        wipeMemory(block, count * sizeof(T));
        std::allocator<T>().deallocate(block, count);
    }

    friend bool operator==(const WipingAllocator&, const WipingAllocator&) noexcept { return true; }
};

using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using SecretBytes = std::vector<char, WipingAllocator<char>>;

// Zeroes what the string holds now and empties it. Only needed where the string lives
// in freed memory itself: a short one (up to 15 bytes) keeps its bytes inside its own
// object, where no allocator sees them.
inline void wipe(SecretString& text) noexcept
{
    wipeMemory(text.data(), text.capacity());
    text.clear();
}

}  // namespace korvanta
