// The keys and the token do not outlive the exchange in the process's memory: after a
// token request over TLS, once its objects are gone, the heap and every other
// anonymous writable mapping are searched for them.
//
// The peer runs in a child process, so its own copies of the request and the reply are
// not in the memory searched. The keys and the token are drawn at run time and held
// here only masked; the search compares on the fly, so it cannot find the test's own
// copies. The caller's UTF-16 key fields are the caller's to clear: the test wipes
// them itself, as the window's fields are cleared, before the last search.

#include "LoopbackPort.h"
#include "LoopbackTlsPeer.h"
#include "ResponseBuffer.h"
#include "TokenRequest.h"
#include "TokenRequestParts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#ifndef KORVANTA_SANITIZE
#error "KORVANTA_SANITIZE must say whether the build carries sanitizers (0 or 1)"
#endif

namespace korvanta {
namespace {

// Every secret is held XOR-ed with this byte: never as itself in this process.
constexpr unsigned char kMask = 0x5A;
// A run of this many bytes of a secret counts as a copy of it: a freed block whose
// first bytes the allocator reused still shows the rest, and 16 random letters and
// digits (8 in UTF-16) never occur by chance.
constexpr std::size_t kFragment = 16;

class MaskedSecret {
public:
    MaskedSecret(std::string name, std::size_t length, std::mt19937_64& random) : name_(std::move(name))
    {
        static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
        for (std::size_t i = 0; i < length; ++i)
            masked_.push_back(static_cast<char>(kAlphabet[pick(random)] ^ kMask));
    }

    const std::string& name() const { return name_; }
    std::size_t size() const { return masked_.size(); }
    unsigned char at(std::size_t i) const { return static_cast<unsigned char>(masked_[i]) ^ kMask; }

    bool equals(std::string_view bytes) const
    {
        if (bytes.size() != size())
            return false;
        for (std::size_t i = 0; i < size(); ++i) {
            if (static_cast<unsigned char>(bytes[i]) != at(i))
                return false;
        }
        return true;
    }

    // Only in the peer's process, which the search does not look at.
    std::string plain() const
    {
        std::string text;
        for (std::size_t i = 0; i < size(); ++i)
            text.push_back(static_cast<char>(at(i)));
        return text;
    }

private:
    std::string name_;
    std::string masked_;
};

// A key as the caller hands it over: UTF-16, like the window's field.
class KeyField {
public:
    explicit KeyField(const MaskedSecret& key)
    {
        text_.reserve(key.size());  // one block from the start: growing would leave copies behind
        for (std::size_t i = 0; i < key.size(); ++i)
            text_.push_back(static_cast<char16_t>(key.at(i)));
    }
    ~KeyField() { clear(); }
    KeyField(const KeyField&) = delete;
    KeyField& operator=(const KeyField&) = delete;

    std::u16string_view view() const { return text_; }
    void clear()
    {
        explicit_bzero(text_.data(), text_.capacity() * sizeof(char16_t));
        text_.clear();
    }

private:
    std::u16string text_;
};

// ---------------------------------------------------------------------------
// The search

// One way a secret may lie in memory: its bytes as sent, or as UTF-16 units.
struct Needle {
    const MaskedSecret* secret;
    bool utf16;

    std::size_t size() const { return secret->size() * (utf16 ? 2 : 1); }
    unsigned char at(std::size_t i) const
    {
        if (!utf16)
            return secret->at(i);
        return i % 2 == 0 ? secret->at(i / 2) : 0;  // little-endian units, all below 0x80
    }
    std::string label() const { return secret->name() + (utf16 ? " (UTF-16)" : ""); }
};

struct Region {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string name;  // "[heap]" or "anonymous"
};

// One copy found: the run of bytes that matched a needle's fragments.
struct Finding {
    std::string needle;
    std::string region;
    std::uintptr_t address = 0;
    std::size_t length = 0;
};

// The heap and the anonymous writable mappings (other threads' heaps and stacks, the
// libraries' zeroed data), as /proc/self/maps lists them now. File-backed data and the
// test's own stack, which is live, are not searched, nor is [skipStart, skipEnd).
std::vector<Region> searchedRegions(std::uintptr_t skipStart, std::uintptr_t skipEnd)
{
    std::vector<Region> regions;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, name;
        fields >> range >> permissions >> offset >> device >> inode;
        std::getline(fields >> std::ws, name);
        if (permissions.compare(0, 2, "rw") != 0 || !(name.empty() || name == "[heap]"))
            continue;
        const std::size_t dash = range.find('-');
        const std::uintptr_t start = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        const std::string label = name.empty() ? "anonymous" : name;
        // The system may have merged the skipped range with a neighbour: only it is left out.
        if (start < std::min(end, skipStart))
            regions.push_back({start, std::min(end, skipStart), label});
        if (std::max(start, skipEnd) < end)
            regions.push_back({std::max(start, skipEnd), end, label});
    }
    return regions;
}

// What the search reads lands here: a mapping of its own, so that it can be left out.
class ReadBuffer {
public:
    explicit ReadBuffer(std::size_t size)
    {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        size_ = (size + page - 1) / page * page;
        void* mapped = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::runtime_error("cannot map the search's buffer");
        data_ = static_cast<unsigned char*>(mapped);
    }
    ~ReadBuffer() { ::munmap(data_, size_); }
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    unsigned char* data() const { return data_; }
    std::uintptr_t start() const { return reinterpret_cast<std::uintptr_t>(data_); }
    std::uintptr_t end() const { return start() + size_; }

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// This process's memory as a file: pages that are mapped but not readable (or gone)
// fail to read instead of faulting.
class OwnMemory {
public:
    OwnMemory() : fd_(::open("/proc/self/mem", O_RDONLY | O_CLOEXEC))
    {
        if (fd_ < 0)
            throw std::runtime_error("cannot open /proc/self/mem");
    }
    ~OwnMemory() { ::close(fd_); }
    OwnMemory(const OwnMemory&) = delete;
    OwnMemory& operator=(const OwnMemory&) = delete;

    // Bytes read at `address`, fewer than `size` (or -1) when the pages end.
    ssize_t read(std::uintptr_t address, unsigned char* into, std::size_t size) const
    {
        return ::pread(fd_, into, size, static_cast<off_t>(address));
    }

private:
    int fd_;
};

// Rabin-Karp over kFragment-byte windows: every window of the memory searched is
// hashed as it rolls by, and only a hash that some fragment of a needle has is
// compared byte by byte. The fragments' hashes are computed from the masked secrets,
// so no fragment is ever held as itself.
class MemorySearch {
public:
    explicit MemorySearch(std::vector<Needle> needles) : needles_(std::move(needles))
    {
        for (std::size_t i = 0; i + 1 < kFragment; ++i)
            leadingPower_ *= kBase;
        for (std::size_t n = 0; n < needles_.size(); ++n) {
            for (std::size_t start = 0; start + kFragment <= needles_[n].size(); ++start) {
                std::uint64_t hash = 0;
                for (std::size_t i = 0; i < kFragment; ++i)
                    hash = hash * kBase + needles_[n].at(start + i);
                fragments_.emplace(hash, Fragment{n, start});
                maybe_.set(bucket(hash));
            }
        }
    }

    std::vector<Finding> run() const
    {
        const OwnMemory memory;
        const ReadBuffer buffer(kChunk + kFragment - 1);
        std::vector<Finding> findings;
        for (const Region& region : searchedRegions(buffer.start(), buffer.end()))
            searchRegion(memory, region, buffer.data(), findings);
        return findings;
    }

private:
    static constexpr std::uint64_t kBase = 0x100000001b3;
    static constexpr std::size_t kChunk = 1 << 20;

    struct Fragment {
        std::size_t needle;
        std::size_t start;
    };

    static std::size_t bucket(std::uint64_t hash) { return static_cast<std::size_t>(hash >> 48); }

    bool matches(const unsigned char* bytes, const Fragment& fragment) const
    {
        const Needle& needle = needles_[fragment.needle];
        for (std::size_t i = 0; i < kFragment; ++i) {
            if (bytes[i] != needle.at(fragment.start + i))
                return false;
        }
        return true;
    }

    // Reads the region a chunk at a time, each chunk with the kFragment - 1 bytes after
    // it, so every window starting in it is seen once. Pages that cannot be read (gone
    // since the list was made) end the region.
    void searchRegion(const OwnMemory& memory, const Region& region, unsigned char* buffer,
                      std::vector<Finding>& findings) const
    {
        for (std::uintptr_t at = region.start; at < region.end; at += kChunk) {
            const std::size_t wanted = std::min<std::uintptr_t>(kChunk + kFragment - 1, region.end - at);
            const ssize_t got = memory.read(at, buffer, wanted);
            if (got < static_cast<ssize_t>(kFragment))
                return;
            searchChunk(buffer, static_cast<std::size_t>(got), at, region.name, findings);
        }
    }

    void searchChunk(const unsigned char* bytes, std::size_t size, std::uintptr_t address, const std::string& region,
                     std::vector<Finding>& findings) const
    {
        std::uint64_t hash = 0;
        for (std::size_t i = 0; i < kFragment; ++i)
            hash = hash * kBase + bytes[i];
        for (std::size_t at = 0;; ++at) {
            if (maybe_.test(bucket(hash)))
                record(bytes + at, address + at, region, hash, findings);
            if (at + kFragment >= size)
                return;
            hash = (hash - bytes[at] * leadingPower_) * kBase + bytes[at + kFragment];
        }
    }

    // A window that matches a fragment extends the needle's last finding when it
    // overlaps it, and starts a new one otherwise.
    void record(const unsigned char* bytes, std::uintptr_t address, const std::string& region, std::uint64_t hash,
                std::vector<Finding>& findings) const
    {
        const auto [first, last] = fragments_.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            if (!matches(bytes, it->second))
                continue;
            const std::string label = needles_[it->second.needle].label();
            for (auto f = findings.rbegin(); f != findings.rend(); ++f) {
                if (f->needle == label && f->address <= address && address <= f->address + f->length) {
                    f->length = std::max(f->length, address + kFragment - f->address);
                    return;
                }
            }
            findings.push_back({label, region, address, kFragment});
            return;
        }
    }

    std::vector<Needle> needles_;
    std::unordered_multimap<std::uint64_t, Fragment> fragments_;
    std::bitset<1 << 16> maybe_;  // the top 16 bits of every fragment's hash
    std::uint64_t leadingPower_ = 1;
};

std::string describe(const std::vector<Finding>& findings)
{
    std::ostringstream text;
    for (const Finding& f : findings)
        text << "\n  " << f.needle << ": " << f.length << " bytes at 0x" << std::hex << f.address << std::dec << " ("
             << f.region << ")";
    return text.str();
}

bool found(const std::vector<Finding>& findings, const MaskedSecret& secret)
{
    for (const Finding& f : findings) {
        if (f.needle == secret.name())
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The peer, in a process of its own

constexpr std::string_view kBodyBeforeToken = R"({"access_token":")";
constexpr std::string_view kBodyAfterToken = R"(","expires_in":2592000})";

// The token's reply: the head, then the body in two writes that cut the token in
// half. Each write arrives as a record of its own, so OpenSSL's record buffer holds
// half a token at a time and the client's body buffer grows (and moves) once.
std::vector<std::string> tokenReplyWrites(const MaskedSecret& token)
{
    const std::string body = std::string(kBodyBeforeToken) + token.plain() + std::string(kBodyAfterToken);
    const std::size_t cut = kBodyBeforeToken.size() + token.size() / 2;
    return {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n\r\n",
            body.substr(0, cut), body.substr(cut)};
}

// The loopback peer in a child process: it reports its port, serves until the test
// closes its end of the channel, and exits 0 when the one request it saw carried
// both keys.
class PeerProcess {
public:
    PeerProcess(const MaskedSecret& apiKey, const MaskedSecret& secretKey, const MaskedSecret& token)
    {
        int channel[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
            throw std::runtime_error("socketpair failed");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::close(channel[0]);
            serve(channel[1], apiKey, secretKey, token);
        }
        ::close(channel[1]);
        channel_ = channel[0];
        if (::read(channel_, &port_, sizeof port_) != static_cast<ssize_t>(sizeof port_))
            port_ = 0;
    }

    ~PeerProcess() { finish(); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    int port() const { return port_; }

    // Lets the peer end; true when it exited 0.
    bool finish()
    {
        if (pid_ <= 0)
            return exitedWell_;
        ::close(channel_);
        int status = 0;
        exitedWell_ = ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        pid_ = -1;
        return exitedWell_;
    }

private:
    [[noreturn]] static void serve(int channel, const MaskedSecret& apiKey, const MaskedSecret& secretKey,
                                   const MaskedSecret& token)
    {
        try {
            test::LoopbackTlsPeer peer(test::PeerBehaviour::replyInPieces(tokenReplyWrites(token)));
            const int port = peer.port();
            if (::write(channel, &port, sizeof port) != static_cast<ssize_t>(sizeof port))
                ::_exit(3);
            char end;
            [[maybe_unused]] const ssize_t closed = ::read(channel, &end, 1);  // 0 once the test is done
            const std::vector<std::string> requests = peer.requests();
            const bool carried = requests.size() == 1 && requests[0].find(apiKey.plain()) != std::string::npos &&
                                 requests[0].find(secretKey.plain()) != std::string::npos;
            ::_exit(carried ? 0 : 2);
        } catch (...) {
            ::_exit(3);
        }
    }

    pid_t pid_ = -1;
    int channel_ = -1;
    int port_ = 0;
    bool exitedWell_ = false;
};

bool mallocPerturbs()
{
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return std::getenv("MALLOC_PERTURB_") != nullptr ||
           (tunables != nullptr && std::string_view(tunables).find("perturb") != std::string_view::npos);
}

TEST(FreedMemory, HoldsNeitherKeyNorTokenOnceTheRequestIsGone)
{
    if (KORVANTA_SANITIZE)
        GTEST_SKIP() << "the sanitizers' shadow memory is terabytes of anonymous writable mappings: the search "
                        "would read every page of it, and leaving it out by address would tie the test to one "
                        "sanitizer's layout";
    if (mallocPerturbs())
        GTEST_SKIP() << "malloc is told to overwrite freed blocks itself (MALLOC_PERTURB_ or GLIBC_TUNABLES)";

    std::mt19937_64 random(std::random_device{}());
    const MaskedSecret apiKey("API key", 24, random);
    const MaskedSecret secretKey("secret key", 32, random);
    const MaskedSecret token("token", 96, random);
    const MemorySearch search({{&apiKey, false}, {&apiKey, true}, {&secretKey, false}, {&secretKey, true},
                               {&token, false}, {&token, true}});

    PeerProcess peer(apiKey, secretKey, token);
    ASSERT_NE(peer.port(), 0) << "the peer's process did not start";
    {
        KeyField apiField(apiKey);
        KeyField secretField(secretKey);
        auto request = std::make_unique<TokenRequest>(apiField.view(), secretField.view(), test::loopbackUrl(peer.port()));
        // On a thread of its own, as the window runs it: that thread's stack, kept by
        // the C library for the next thread, is searched too.
        ASSERT_NO_THROW(std::async(std::launch::async, [&] { request->Post(); }).get());
        const std::string_view body = TokenRequestParts::response(*request).bytes();
        ASSERT_EQ(body.size(), kBodyBeforeToken.size() + token.size() + kBodyAfterToken.size());
        EXPECT_TRUE(token.equals(body.substr(kBodyBeforeToken.size(), token.size())));

        // The search finds what is there: each secret while the request and the fields live.
        const std::vector<Finding> live = search.run();
        for (const MaskedSecret* secret : {&apiKey, &secretKey, &token})
            EXPECT_TRUE(found(live, *secret)) << secret->name() << " not found while alive:" << describe(live);

        request.reset();
        apiField.clear();
        secretField.clear();
    }
    EXPECT_TRUE(peer.finish()) << "the peer did not receive both keys";

    const std::vector<Finding> left = search.run();
    EXPECT_TRUE(left.empty()) << "left in memory after the request:" << describe(left);
}

}  // namespace
}  // namespace korvanta
