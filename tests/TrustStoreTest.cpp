// Where the trust anchors come from. Each row lays out CA directories and bundles of
// its own in a temporary folder, points the store at them (the environment, or the
// defaults the store falls back to) and runs exchanges against the loopback peer:
// one that must succeed, then an expired, a wrong-host and an unknown-CA certificate
// that must be refused. The number of certificates in the two stores (the directories
// alone; the directories and the bundle) shows what was read when. A second table
// verifies a three-level chain the way the handshake does, to show what a peer that
// sends its intermediate costs; a third puts a root in the directory, the bundle or
// both, lets the peer send cross-signed copies of it, and holds every verdict to what
// OpenSSL's default verify paths say for the same directory and bundle. Each row makes
// its store as the product makes its own, from the environment, with the row's folders
// in place of OpenSSL's built-in defaults, and its exchanges go through the product's
// connector trusting that store.

#include "TrustStore.h"
#include "ExchangeError.h"
#include "FormDataBody.h"
#include "HttpClient.h"
#include "LoopbackTlsPeer.h"
#include "ResponseBuffer.h"
#include "TlsConnector.h"
#include "TlsLibrary.h"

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
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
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

// Certificates in the two stores: the one every chain is verified against first, and
// the one with the bundle (kUnread until a chain needed it; the same store as the first
// when the bundle is read at once).
constexpr int kUnread = -1;
struct Loaded {
    int first;
    int withBundle;
    bool operator==(const Loaded&) const = default;
};

void PrintTo(const Loaded& loaded, std::ostream* out)
{
    *out << "{first " << loaded.first << ", with bundle " << loaded.withBundle << "}";
}

struct Row {
    const char* label;
    Sources (*layOut)(const TrustFolder&);
    // Made, before any chain; after the trusted chain; after the expired, wrong-host
    // and unknown-CA ones.
    Loaded whenMade;
    Loaded afterTrusted;
    Loaded afterRefused;
};

const Row kRows[] = {
    {"HashedDefaultDirectory",
     // Only the CA a chain names is read; the bundle only when a chain fails without it.
     [](const TrustFolder& folder) {
         return Sources{
             {}, {}, folder.hashedDirectory("certs", {kTestCa}), folder.bundle("bundle.pem", {kTestCa, kUnneeded})};
     },
     {0, kUnread}, {1, kUnread}, {1, 2}},
    {"CertDirListWhoseFirstEntryIsMissing",
     // The variable replaces the default directory, which would trust the unknown CA.
     [](const TrustFolder& folder) {
         return Sources{folder.missing("gone") + ":" + folder.hashedDirectory("certs", {kTestCa}),
                        {},
                        folder.hashedDirectory("default", {kUntrustedCa}),
                        folder.bundle("bundle.pem", {kTestCa, kUnneeded})};
     },
     {0, kUnread}, {1, kUnread}, {1, 2}},
    {"IssuerMissingFromTheDirectoryIsReadFromTheBundle",
     // The directory has links, but not the test CA: the bundle is read once and trusted.
     [](const TrustFolder& folder) {
         return Sources{
             {}, {}, folder.hashedDirectory("certs", {kUnneeded}), folder.bundle("bundle.pem", {kTestCa, kUnneeded})};
     },
     {0, kUnread}, {0, 2}, {0, 2}},
    {"DirectoryWithoutLinksFallsBackToTheBundle",
     [](const TrustFolder& folder) {
         return Sources{{},
                        {},
                        folder.plainDirectory("certs", {kTestCa, kUntrustedCa}),
                        folder.bundle("bundle.pem", {kTestCa, kUnneeded})};
     },
     {2, 2}, {2, 2}, {2, 2}},
    {"UpperCaseHashNamesAreNoLinksAndNeverOpened",
     // Were the upper-case names opened, the unknown CA would be trusted.
     [](const TrustFolder& folder) {
         return Sources{{},
                        {},
                        folder.hashedDirectory("certs", {kUntrustedCa}, true),
                        folder.bundle("bundle.pem", {kTestCa, kUnneeded})};
     },
     {2, 2}, {2, 2}, {2, 2}},
    {"NoDirectoryAtAll",
     [](const TrustFolder& folder) {
         return Sources{{}, {}, folder.missing("certs"), folder.bundle("bundle.pem", {kTestCa, kUnneeded})};
     },
     {2, 2}, {2, 2}, {2, 2}},
    {"CertFileBesideAHashedDirectoryTheDirectorysCa",
     // The named file is read at once and trusted beside the directory.
     [](const TrustFolder& folder) {
         return Sources{folder.hashedDirectory("certs", {kTestCa}), folder.bundle("file.pem", {kUnneeded}),
                        folder.hashedDirectory("default", {kUntrustedCa}), folder.bundle("bundle.pem", {kUntrustedCa})};
     },
     {1, 1}, {2, 2}, {2, 2}},
    {"CertFileBesideAHashedDirectoryTheFilesCa",
     [](const TrustFolder& folder) {
         return Sources{folder.hashedDirectory("certs", {kUnneeded}), folder.bundle("file.pem", {kTestCa}),
                        folder.hashedDirectory("default", {kUntrustedCa}), folder.bundle("bundle.pem", {kUntrustedCa})};
     },
     {1, 1}, {1, 1}, {1, 1}},
};

void setOrUnset(const char* variable, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(variable, value->c_str(), 1);
    else
        ::unsetenv(variable);
}

// The store the row's sources give: the environment as the product reads it, else the
// row's directory and bundle.
std::unique_ptr<TrustStore> storeOf(const Sources& sources)
{
    setOrUnset("SSL_CERT_DIR", sources.certDirVariable);
    setOrUnset("SSL_CERT_FILE", sources.certFileVariable);
    const TlsApi& api = tlsLibrary();
    TrustStore::Paths defaults;
    defaults.directories = {sources.defaultDirectory};
    defaults.bundle = sources.defaultBundle;
    auto store = std::make_unique<TrustStore>(api, TrustStore::pathsFromEnvironment(api, defaults));
    if (!store->made())
        throw std::runtime_error("the trust store could not be made");
    return store;
}

int certificatesIn(X509_STORE* store)
{
    return store == nullptr ? kUnread : sk_X509_OBJECT_num(X509_STORE_get0_objects(store));
}

Loaded certificatesLoaded(TrustStore& trust)
{
    return {certificatesIn(trust.firstStore()), certificatesIn(trust.storeWithBundleIfRead())};
}

// One exchange through the product's connector, trusting `trust` alone; the reply's
// body. Throws ExchangeError as the exchange does.
std::string exchangeTrusting(TrustStore& trust, const std::string& url)
{
    TlsConnector connector({}, systemLookup, tlsLibrary, [&trust](const TlsApi&) -> TrustSource* { return &trust; });
    HttpClient client(connector);
    FormDataBody body;
    body.AddFormField("grant_type", u"client_credentials");
    ResponseBuffer response;
    client.Post(url, body, response);
    return std::string(response.bytes());
}

// The message of the exchange's failure; empty when it succeeded with the peer's body.
std::string postTo(TrustStore& trust, PeerCertificate shown)
{
    LoopbackTlsPeer peer(PeerBehaviour::withCertificate(shown, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"));
    std::string body;
    try {
        body = exchangeTrusting(trust, peer.url());
    } catch (const ExchangeError& error) {
        return error.what();
    }
    return body == "{}" ? "" : "unexpected body: " + body;
}

void expectRefused(TrustStore& trust, PeerCertificate shown, const char* what)
{
    SCOPED_TRACE(what);
    const std::string message = postTo(trust, shown);
    EXPECT_EQ(message.rfind("Error connecting with SSL.\r\n", 0), 0u) << message;
    EXPECT_NE(message.find("certificate verify failed"), std::string::npos) << message;
}

// Names the row in ctest's list instead of its bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.label;
}

class TrustSources : public testing::TestWithParam<Row> { };

TEST_P(TrustSources, TrustsItsSourcesAndRefusesBadCertificates)
{
    const Row& row = GetParam();
    const TrustFolder folder;
    ASSERT_TRUE(folder.made());
    const auto trust = storeOf(row.layOut(folder));

    EXPECT_EQ(certificatesLoaded(*trust), row.whenMade) << "made, before any chain";
    EXPECT_EQ(postTo(*trust, PeerCertificate::Localhost), "") << "a chain to the test CA";
    EXPECT_EQ(certificatesLoaded(*trust), row.afterTrusted) << "after the chain to the test CA";
    expectRefused(*trust, PeerCertificate::Expired, "expired");
    expectRefused(*trust, PeerCertificate::WrongHost, "wrong host");
    expectRefused(*trust, PeerCertificate::UntrustedCa, "unknown CA");
    EXPECT_EQ(certificatesLoaded(*trust), row.afterRefused) << "after the refused chains";
    // Trust is settled once: the same chain again, the same answer.
    EXPECT_EQ(postTo(*trust, PeerCertificate::Localhost), "") << "a chain to the test CA, again";
}

INSTANTIATE_TEST_SUITE_P(Sources, TrustSources, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.label); });

struct ChainRow {
    const char* label;
    Sources (*layOut)(const TrustFolder&);
    std::vector<const char*> sent;  // what the peer sends after its leaf
    bool verified;
    Loaded after;  // the stores after the verification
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
     {1, kUnread}},
    {"IntermediateAndRootSentRootInTheDirectory",
     [](const TrustFolder& folder) {
         return Sources{{},
                        {},
                        folder.hashedDirectory("certs", {kChainRoot}),
                        folder.bundle("bundle.pem", {kChainRoot, kUnneeded})};
     },
     {kChainIntermediate, kChainRoot},
     true,
     {1, kUnread}},
    {"IntermediateSentRootOnlyInTheBundle",
     [](const TrustFolder& folder) {
         return Sources{{},
                        {},
                        folder.hashedDirectory("certs", {kUnneeded}),
                        folder.bundle("bundle.pem", {kChainRoot, kUnneeded})};
     },
     {kChainIntermediate},
     true,
     {0, 2}},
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
     {0, 2}},
    {"IntermediateAndRootSentRootNowhere",
     [](const TrustFolder& folder) {
         return Sources{{}, {}, folder.hashedDirectory("certs", {kUnneeded}), folder.bundle("bundle.pem", {kUnneeded})};
     },
     {kChainIntermediate, kChainRoot},
     false,
     {0, 1}},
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

// What a verification said: verified or not, and OpenSSL's verify error.
struct Verdict {
    bool verified;
    int error;
    bool operator==(const Verdict&) const = default;
};

void PrintTo(const Verdict& verdict, std::ostream* out)
{
    *out << (verdict.verified ? "verified" : "refused") << " (" << verdict.error << ": "
         << X509_verify_cert_error_string(verdict.error) << ")";
}

// Verifies the leaf (the first of `peerSent`) for "localhost" as a TLS server, with
// the peer's certificates as the untrusted chain and the handshake's host-name rules:
// through the product's verification when `trust` is given, else by X509_verify_cert
// against `store`.
Verdict verifyAsTheHandshakeDoes(const std::vector<const char*>& peerSent, X509_STORE* store,
                                 TrustStore* trust = nullptr)
{
    STACK_OF(X509)* chain = sk_X509_new_null();
    for (const char* name : peerSent)
        sk_X509_push(chain, readCertificate(name));
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    Verdict verdict{false, X509_V_ERR_UNSPECIFIED};
    if (X509_STORE_CTX_init(context, trust != nullptr ? trust->firstStore() : store, sk_X509_value(chain, 0), chain) ==
        1) {
        X509_STORE_CTX_set_default(context, "ssl_server");
        X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context);
        X509_VERIFY_PARAM_set_hostflags(parameters,
                                        X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
        X509_VERIFY_PARAM_set1_host(parameters, "localhost", 0);
        const int result =
            trust != nullptr ? TrustSource::verifyCallback(context, static_cast<TrustSource*>(trust)) : X509_verify_cert(context);
        verdict = {result == 1, X509_STORE_CTX_get_error(context)};
    }
    X509_STORE_CTX_free(context);
    sk_X509_pop_free(chain, X509_free);
    return verdict;
}

bool verifyChain(TrustStore& trust, std::vector<const char*> sent)
{
    sent.insert(sent.begin(), kChainLeaf);
    return verifyAsTheHandshakeDoes(sent, nullptr, &trust).verified;
}

class TrustStoreChain : public testing::TestWithParam<ChainRow> { };

TEST_P(TrustStoreChain, VerifiesThroughWhatThePeerSent)
{
    const ChainRow& row = GetParam();
    const TrustFolder folder;
    ASSERT_TRUE(folder.made());
    const auto trust = storeOf(row.layOut(folder));
    EXPECT_EQ(certificatesLoaded(*trust), (Loaded{0, kUnread})) << "made, before any chain";
    EXPECT_EQ(verifyChain(*trust, row.sent), row.verified);
    EXPECT_EQ(certificatesLoaded(*trust), row.after);
}

INSTANTIATE_TEST_SUITE_P(Sources, TrustStoreChain, testing::ValuesIn(kChainRows),
                         [](const testing::TestParamInfo<ChainRow>& row) { return std::string(row.param.label); });

// Cross-signing: servers often send, after their intermediate, a copy of its root
// issued by another CA (tests/cross-certs/make-certs.sh). Whatever they send, the
// verdict must be the one OpenSSL's default verify paths give for the same directory
// and bundle, on the first exchange and on the next.
const char kCrossRoot[] = "../cross-certs/root.pem";
const char kCrossLeaf[] = "../cross-certs/leaf.pem";
const char kCrossLeafKey[] = "../cross-certs/leaf-key.pem";
const char kCrossIntermediate[] = "../cross-certs/intermediate.pem";

enum class RootIn { Directory, Bundle, Both };

struct SentChain {
    const char* label;
    std::vector<const char*> afterLeaf;
};

const SentChain kSentChains[] = {
    {"LeafOnly", {}},
    {"LeafAndIntermediate", {kCrossIntermediate}},
    {"RootCrossSignedByAnAbsentCa", {kCrossIntermediate, "../cross-certs/root-by-absent.pem"}},
    {"RootCrossSignedByAnUntrustedRootItSends",
     {kCrossIntermediate, "../cross-certs/root-by-other.pem", "../cross-certs/other-root.pem"}},
    {"RootCrossSignedByAnExpiredCertificate", {kCrossIntermediate, "../cross-certs/root-by-absent-expired.pem"}},
    {"TwoRootsCrossSignedByEachOther",
     {kCrossIntermediate, "../cross-certs/root-by-other.pem", "../cross-certs/other-by-root.pem"}},
};

struct CrossRow {
    RootIn rootIn;
    SentChain sent;
};

std::string rowName(const CrossRow& row)
{
    const char* where = row.rootIn == RootIn::Directory ? "RootInTheDirectory"
                        : row.rootIn == RootIn::Bundle  ? "RootInTheBundle"
                                                        : "RootInBoth";
    return std::string(where) + "_" + row.sent.label;
}

void PrintTo(const CrossRow& row, std::ostream* out)
{
    *out << rowName(row);
}

std::vector<CrossRow> crossRows()
{
    std::vector<CrossRow> rows;
    for (const RootIn rootIn : {RootIn::Directory, RootIn::Bundle, RootIn::Both})
        for (const SentChain& sent : kSentChains)
            rows.push_back({rootIn, sent});
    return rows;
}

// What OpenSSL's default verify paths (X509_STORE_set_default_paths, reading the two
// variables) say of the chain.
Verdict openSslDefaultPathsVerdict(const std::string& directory, const std::string& bundle,
                                   const std::vector<const char*>& peerSent)
{
    ::setenv("SSL_CERT_DIR", directory.c_str(), 1);
    ::setenv("SSL_CERT_FILE", bundle.c_str(), 1);
    X509_STORE* store = X509_STORE_new();
    Verdict verdict{false, X509_V_ERR_UNSPECIFIED};
    if (X509_STORE_set_default_paths(store) == 1)
        verdict = verifyAsTheHandshakeDoes(peerSent, store);
    X509_STORE_free(store);
    ::unsetenv("SSL_CERT_DIR");
    ::unsetenv("SSL_CERT_FILE");
    return verdict;
}

// The leaf and what the peer sends after it, in one file for the loopback peer.
std::string chainFile(const TrustFolder& folder, const std::vector<const char*>& peerSent)
{
    const std::string file = folder.missing("chain.pem");
    std::ofstream out(file, std::ios::binary);
    for (const char* name : peerSent)
        out << readFile(certificate(name));
    return file;
}

// True when the exchange succeeded; a refusal must be the verify failure.
bool exchangeSucceeds(TrustStore& trust, const std::string& chain)
{
    LoopbackTlsPeer peer(PeerBehaviour::withChain(chain, certificate(kCrossLeafKey).string(),
                                                  "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"));
    try {
        return exchangeTrusting(trust, peer.url()) == "{}";
    } catch (const ExchangeError& error) {
        EXPECT_NE(std::string(error.what()).find("certificate verify failed"), std::string::npos) << error.what();
        return false;
    }
}

class TrustStoreCrossSigned : public testing::TestWithParam<CrossRow> { };

TEST_P(TrustStoreCrossSigned, GivesOpenSslsDefaultVerdictOnEveryExchange)
{
    const CrossRow& row = GetParam();
    const TrustFolder folder;
    ASSERT_TRUE(folder.made());
    // The directory always has links, so the bundle is read only when a chain needs it.
    const std::string directory = row.rootIn == RootIn::Bundle
                                      ? folder.hashedDirectory("certs", {kUnneeded})
                                      : folder.hashedDirectory("certs", {kCrossRoot, kUnneeded});
    const std::string bundle = row.rootIn == RootIn::Directory ? folder.bundle("bundle.pem", {kUnneeded})
                                                               : folder.bundle("bundle.pem", {kCrossRoot, kUnneeded});
    std::vector<const char*> peerSent = row.sent.afterLeaf;
    peerSent.insert(peerSent.begin(), kCrossLeaf);

    const Verdict expected = openSslDefaultPathsVerdict(directory, bundle, peerSent);
    const auto trust = storeOf({{}, {}, directory, bundle});
    const std::string chain = chainFile(folder, peerSent);

    EXPECT_EQ(exchangeSucceeds(*trust, chain), expected.verified)
        << "first exchange; OpenSSL says " << testing::PrintToString(expected);
    const bool bundleReadByTheFirst = trust->storeWithBundleIfRead() != nullptr;
    EXPECT_EQ(exchangeSucceeds(*trust, chain), expected.verified) << "second exchange";
    EXPECT_EQ(verifyAsTheHandshakeDoes(peerSent, nullptr, trust.get()), expected) << "the verify error";
    // A chain that ends in the directory costs no bundle.
    if (row.rootIn != RootIn::Bundle && expected.verified) {
        EXPECT_FALSE(bundleReadByTheFirst);
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, TrustStoreCrossSigned, testing::ValuesIn(crossRows()),
                         [](const testing::TestParamInfo<CrossRow>& row) { return rowName(row.param); });

}  // namespace
}  // namespace korvanta
