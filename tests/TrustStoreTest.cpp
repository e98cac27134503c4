// Where the trust anchors come from. Each row lays out CA directories and bundles of
// its own in a temporary folder, points the store at them (the environment, or the
// defaults the store falls back to) and runs exchanges against the loopback peer:
// one that must succeed, then an expired, a wrong-host and an unknown-CA certificate
// that must be refused. The number of certificates in the store shows what was read
// when. A second table verifies a three-level chain with the same store, the way
// the handshake does, to show what a peer that sends its intermediate costs. The
// store is made once per process, so every row is a test of its own
// (gtest_discover_tests runs each in its own process).

#include "ExchangeError.h"
#include "LoopbackTlsPeer.h"
#include "ResponseBuffer.h"
#include "TestKeys.h"
#include "TlsLibrary.h"
#include "TokenRequest.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace korvanta {
namespace {

namespace fs = std::filesystem;
using test::LoopbackTlsPeer;
using test::PeerBehaviour;
using test::PeerCertificate;

fs::path certificate(const char* name)
{
    return fs::path(LoopbackTlsPeer::certificateDirectory()) / name;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "bd979c38.0": the name OpenSSL's directory look-up opens for `pem`.
std::string hashName(const fs::path& pem)
{
    FILE* file = std::fopen(pem.c_str(), "r");
    if (file == nullptr)
        return "(unreadable)";
    X509* x509 = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (x509 == nullptr)
        return "(not a certificate)";
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(x509));
    X509_free(x509);
    return name;
}

std::string upperCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The certificates the rows use: the test CA, the CA the client must never trust,
// and one certificate no chain here needs (a bundle that was read shows by it).
const char kTestCa[] = "ca.pem";
const char kUntrustedCa[] = "untrusted-ca.pem";
const char kUnneeded[] = "wildcard.pem";
// A chain as public servers send it: a leaf and the intermediate above it, the
// root known to the client only (tests/trust-certs/make-certs.sh).
const char kChainRoot[] = "../trust-certs/root.pem";
const char kChainIntermediate[] = "../trust-certs/intermediate.pem";
const char kChainLeaf[] = "../trust-certs/leaf.pem";

// The folder a row builds its store from; removed afterwards.
class TrustFolder {
public:
    TrustFolder()
    {
        char pattern[] = "/tmp/korvanta-trust-XXXXXX";
        if (::mkdtemp(pattern) != nullptr)
            root_ = pattern;
    }
    ~TrustFolder()
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    TrustFolder(const TrustFolder&) = delete;
    TrustFolder& operator=(const TrustFolder&) = delete;

    bool made() const { return !root_.empty(); }
    // Not created: a directory or file that does not exist.
    std::string missing(const char* name) const { return (root_ / name).string(); }

    // A directory holding `pems` under their hash names, as `openssl rehash` leaves it.
    std::string hashedDirectory(const char* name, std::vector<const char*> pems, bool upperCaseNames = false) const
    {
        const fs::path directory = root_ / name;
        fs::create_directory(directory);
        for (const char* pem : pems) {
            const std::string file = hashName(certificate(pem));
            fs::copy_file(certificate(pem), directory / (upperCaseNames ? upperCase(file) : file));
        }
        return directory.string();
    }
    // A directory holding `pems` under their own names only, no hash links.
    std::string plainDirectory(const char* name, std::vector<const char*> pems) const
    {
        const fs::path directory = root_ / name;
        fs::create_directory(directory);
        for (const char* pem : pems)
            fs::copy_file(certificate(pem), directory / fs::path(pem).filename());
        return directory.string();
    }
    std::string bundle(const char* name, std::vector<const char*> pems) const
    {
        const fs::path file = root_ / name;
        std::ofstream out(file, std::ios::binary);
        for (const char* pem : pems)
            out << readFile(certificate(pem));
        return file.string();
    }

private:
    fs::path root_;
};

// Where the store looks: the two variables as a desktop may set them, and the
// defaults that stand for OpenSSL's built-in ones when they are unset.
struct Sources {
    std::optional<std::string> certDirVariable;   // SSL_CERT_DIR
    std::optional<std::string> certFileVariable;  // SSL_CERT_FILE
    std::string defaultDirectory;
    std::string defaultBundle;
};

struct Row {
    const char* label;
    Sources (*layOut)(const TrustFolder&);
    // Certificates in the store: made, before any chain; after the trusted chain and
    // the expired and wrong-host ones (all issued by the test CA); after the unknown CA.
    int whenMade;
    int afterTestCaChains;
    int afterUnknownCa;
};

const Row kRows[] = {
    {"HashedDefaultDirectory",
     // Only the CA a chain names is read; the bundle only when an issuer is missing.
     [](const TrustFolder& folder) {
         return Sources{
             {}, {}, folder.hashedDirectory("certs", {kTestCa}), folder.bundle("bundle.pem", {kTestCa, kUnneeded})};
     },
     0, 1, 2},
    {"CertDirListWhoseFirstEntryIsMissing",
     // The variable replaces the default directory, which would trust the unknown CA.
     [](const TrustFolder& folder) {
         return Sources{folder.missing("gone") + ":" + folder.hashedDirectory("certs", {kTestCa}),
                        {},
                        folder.hashedDirectory("default", {kUntrustedCa}),
                        folder.bundle("bundle.pem", {kTestCa, kUnneeded})};
     },
     0, 1, 2},
    {"IssuerMissingFromTheDirectoryIsReadFromTheBundle",
     // The directory has links, but not the test CA: the bundle is read once and trusted.
     [](const TrustFolder& folder) {
         return Sources{
             {}, {}, folder.hashedDirectory("certs", {kUnneeded}), folder.bundle("bundle.pem", {kTestCa, kUnneeded})};
     },
     0, 2, 2},
    {"DirectoryWithoutLinksFallsBackToTheBundle",
     [](const TrustFolder& folder) {
         return Sources{{},
                        {},
                        folder.plainDirectory("certs", {kTestCa, kUntrustedCa}),
                        folder.bundle("bundle.pem", {kTestCa, kUnneeded})};
     },
     2, 2, 2},
    {"UpperCaseHashNamesAreNoLinksAndNeverOpened",
     // Were the upper-case names opened, the unknown CA would be trusted.
     [](const TrustFolder& folder) {
         return Sources{{},
                        {},
                        folder.hashedDirectory("certs", {kUntrustedCa}, true),
                        folder.bundle("bundle.pem", {kTestCa, kUnneeded})};
     },
     2, 2, 2},
    {"NoDirectoryAtAll",
     [](const TrustFolder& folder) {
         return Sources{{}, {}, folder.missing("certs"), folder.bundle("bundle.pem", {kTestCa, kUnneeded})};
     },
     2, 2, 2},
    {"CertFileBesideAHashedDirectoryTheDirectorysCa",
     // The named file is read at once and trusted beside the directory.
     [](const TrustFolder& folder) {
         return Sources{folder.hashedDirectory("certs", {kTestCa}), folder.bundle("file.pem", {kUnneeded}),
                        folder.hashedDirectory("default", {kUntrustedCa}), folder.bundle("bundle.pem", {kUntrustedCa})};
     },
     1, 2, 2},
    {"CertFileBesideAHashedDirectoryTheFilesCa",
     [](const TrustFolder& folder) {
         return Sources{folder.hashedDirectory("certs", {kUnneeded}), folder.bundle("file.pem", {kTestCa}),
                        folder.hashedDirectory("default", {kUntrustedCa}), folder.bundle("bundle.pem", {kUntrustedCa})};
     },
     1, 1, 1},
};

void setOrUnset(const char* variable, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(variable, value->c_str(), 1);
    else
        ::unsetenv(variable);
}

void useSources(const Sources& sources)
{
    setOrUnset("SSL_CERT_DIR", sources.certDirVariable);
    setOrUnset("SSL_CERT_FILE", sources.certFileVariable);
    setDefaultTrustPathsForTesting(sources.defaultDirectory, sources.defaultBundle);
}

int certificatesInStore()
{
    const STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(sharedVerifyStore(tlsLibrary()));
    return sk_X509_OBJECT_num(objects);
}

// The message of the exchange's failure; empty when it succeeded with the peer's body.
std::string postTo(PeerCertificate shown)
{
    LoopbackTlsPeer peer(PeerBehaviour::withCertificate(shown, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"));
    TokenRequest request(test::kApiKey, test::kSecretKey, peer.url());
    try {
        request.Post();
    } catch (const ExchangeError& error) {
        return error.what();
    }
    return request.response().bytes() == "{}" ? "" : "unexpected body: " + std::string(request.response().bytes());
}

void expectRefused(PeerCertificate shown, const char* what)
{
    SCOPED_TRACE(what);
    const std::string message = postTo(shown);
    EXPECT_EQ(message.rfind("Error connecting with SSL.\r\n", 0), 0u) << message;
    EXPECT_NE(message.find("certificate verify failed"), std::string::npos) << message;
}

// Names the row in ctest's list instead of its bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.label;
}

class TrustStore : public testing::TestWithParam<Row> { };

TEST_P(TrustStore, TrustsItsSourcesAndRefusesBadCertificates)
{
    if (tlsLibraryLoaded())
        GTEST_SKIP() << "needs a process of its own (ctest runs each row alone)";
    const Row& row = GetParam();
    const TrustFolder folder;
    ASSERT_TRUE(folder.made());
    const Sources sources = row.layOut(folder);
    useSources(sources);

    EXPECT_EQ(certificatesInStore(), row.whenMade) << "made, before any chain";
    EXPECT_EQ(postTo(PeerCertificate::Localhost), "") << "a chain to the test CA";
    expectRefused(PeerCertificate::Expired, "expired");
    expectRefused(PeerCertificate::WrongHost, "wrong host");
    EXPECT_EQ(certificatesInStore(), row.afterTestCaChains) << "after chains to the test CA";
    expectRefused(PeerCertificate::UntrustedCa, "unknown CA");
    EXPECT_EQ(certificatesInStore(), row.afterUnknownCa) << "after the unknown CA";
    // Trust is settled once: the same chain again, the same answer.
    EXPECT_EQ(postTo(PeerCertificate::Localhost), "") << "a chain to the test CA, again";
}

INSTANTIATE_TEST_SUITE_P(Sources, TrustStore, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.label); });

struct ChainRow {
    const char* label;
    Sources (*layOut)(const TrustFolder&);
    std::vector<const char*> sent;  // what the peer sends after its leaf
    bool verified;
    int certificatesAfter;  // in the store after the verification
};

const ChainRow kChainRows[] = {
    {"IntermediateSentRootInTheDirectory",
     // Public servers' usual chain: the bundle stays unread.
     [](const TrustFolder& folder) {
         return Sources{{},
                        {},
                        folder.hashedDirectory("certs", {kChainRoot}),
                        folder.bundle("bundle.pem", {kChainRoot, kUnneeded})};
     },
     {kChainIntermediate},
     true,
     1},
    {"IntermediateAndRootSentRootInTheDirectory",
     [](const TrustFolder& folder) {
         return Sources{{},
                        {},
                        folder.hashedDirectory("certs", {kChainRoot}),
                        folder.bundle("bundle.pem", {kChainRoot, kUnneeded})};
     },
     {kChainIntermediate, kChainRoot},
     true,
     1},
    {"IntermediateSentRootOnlyInTheBundle",
     [](const TrustFolder& folder) {
         return Sources{{},
                        {},
                        folder.hashedDirectory("certs", {kUnneeded}),
                        folder.bundle("bundle.pem", {kChainRoot, kUnneeded})};
     },
     {kChainIntermediate},
     true,
     2},
    {"IntermediateAndRootSentRootOnlyInTheBundle",
     // A root the peer sends is no anchor by itself: it must be found in the store.
     [](const TrustFolder& folder) {
         return Sources{{},
                        {},
                        folder.hashedDirectory("certs", {kUnneeded}),
                        folder.bundle("bundle.pem", {kChainRoot, kUnneeded})};
     },
     {kChainIntermediate, kChainRoot},
     true,
     2},
    {"IntermediateAndRootSentRootNowhere",
     [](const TrustFolder& folder) {
         return Sources{{}, {}, folder.hashedDirectory("certs", {kUnneeded}), folder.bundle("bundle.pem", {kUnneeded})};
     },
     {kChainIntermediate, kChainRoot},
     false,
     1},
};

void PrintTo(const ChainRow& row, std::ostream* out)
{
    *out << row.label;
}

X509* readCertificate(const char* name)
{
    FILE* file = std::fopen(certificate(name).c_str(), "r");
    if (file == nullptr)
        return nullptr;
    X509* x509 = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return x509;
}

// Verifies the leaf for "localhost" as a TLS server with the product's store, the
// peer's certificates (the leaf first) as the untrusted chain, as the handshake does.
bool verifyChain(const std::vector<const char*>& sent)
{
    X509* leaf = readCertificate(kChainLeaf);
    STACK_OF(X509)* chain = sk_X509_new_null();
    sk_X509_push(chain, leaf);
    for (const char* name : sent)
        sk_X509_push(chain, readCertificate(name));
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    bool verified = false;
    if (X509_STORE_CTX_init(context, sharedVerifyStore(tlsLibrary()), leaf, chain) == 1) {
        X509_STORE_CTX_set_default(context, "ssl_server");
        X509_VERIFY_PARAM_set1_host(X509_STORE_CTX_get0_param(context), "localhost", 0);
        verified = X509_verify_cert(context) == 1;
    }
    X509_STORE_CTX_free(context);
    sk_X509_pop_free(chain, X509_free);
    return verified;
}

class TrustStoreChain : public testing::TestWithParam<ChainRow> { };

TEST_P(TrustStoreChain, VerifiesThroughWhatThePeerSent)
{
    if (tlsLibraryLoaded())
        GTEST_SKIP() << "needs a process of its own (ctest runs each row alone)";
    const ChainRow& row = GetParam();
    const TrustFolder folder;
    ASSERT_TRUE(folder.made());
    useSources(row.layOut(folder));
    EXPECT_EQ(certificatesInStore(), 0) << "made, before any chain";
    EXPECT_EQ(verifyChain(row.sent), row.verified);
    EXPECT_EQ(certificatesInStore(), row.certificatesAfter);
}

INSTANTIATE_TEST_SUITE_P(Sources, TrustStoreChain, testing::ValuesIn(kChainRows),
                         [](const testing::TestParamInfo<ChainRow>& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace korvanta
