// Full token exchanges against a loopback TLS 1.2 server: ours (a fresh TokenRequest
// each time, so a fresh context, connection and handshake) and the same POST by
// libcurl (a fresh easy handle and connection each time). Both trust the test CA
// only, so neither pays for the system's trust store here; bench_tls_context
// measures that part.
//
//   bench_exchange [benchmark flags]   medians of both clients and ours/libcurl
//   bench_exchange --instructions=N    for callgrind (bench/callgrind.sh): the first
//                                      exchange of each client, then N more, each
//                                      set dumped under its own name
//   --test-peer (with either)          serve with the tests' scripted peer instead
//                                      of the lean server (a thread per connection)

#include "BenchTlsServer.h"
#include "FormDataBody.h"
#include "LoopbackTlsPeer.h"
#include "Messages.h"
#include "ResponseBuffer.h"
#include "TestKeys.h"
#include "TokenRequest.h"
#include "TokenRequestParts.h"
#include "WireConstants.h"

#include "CallgrindMarks.h"
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using korvanta::bench::BenchTlsServer;
using korvanta::test::LoopbackTlsPeer;
using korvanta::test::PeerBehaviour;

bool useTestPeer = false;

// The platform's key lengths: a 24-character API key and a 32-character secret key.
using korvanta::test::kApiKey;
using korvanta::test::kSecretKey;

std::string reply()
{
    const std::string body =
        "{\"refresh_token\":\"25.b55fe1d287227ca97aab219bb249b8ab.315360000.1798284651.282335-8574074\","
        "\"expires_in\":2592000,\"session_key\":\"9mzdWT\\/\\/ALMFmI7xKfXPtzmQ\",\"access_token\":"
        "\"24.6c5e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-8574074\",\"scope\":\"public "
        "brain_all_scope\",\"session_secret\":\"dfac94a3489fe9fca7c3221cbf7525ff\"}";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::string certificatePath(const char* name)
{
    return std::string(KORVANTA_TEST_CERTS_DIR) + "/" + name;
}

// The product builds its trust store once per process from the CA directories and
// bundle OpenSSL names: point them at the test CA before the first exchange.
void trustTestCaOnly()
{
    static const std::string emptyDirectory = [] {
        char pattern[] = "/tmp/korvanta-bench-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made)
            throw std::runtime_error("mkdtemp failed");
        return std::string(made);
    }();
    ::setenv("SSL_CERT_FILE", certificatePath("ca.pem").c_str(), 1);
    ::setenv("SSL_CERT_DIR", emptyDirectory.c_str(), 1);
}

// The server of one benchmark run. The lean one keeps the server's share of each
// exchange small and the same for both clients; the tests' peer starts a thread per
// connection, which the faster client then waits for.
class Server {
public:
    Server()
    {
        if (useTestPeer)
            peer_ = std::make_unique<LoopbackTlsPeer>(PeerBehaviour::reply(reply()));
        else
            lean_ = std::make_unique<BenchTlsServer>(KORVANTA_TEST_CERTS_DIR, reply());
    }
    std::string url() const { return peer_ ? peer_->url() : lean_->url(); }

private:
    std::unique_ptr<LoopbackTlsPeer> peer_;
    std::unique_ptr<BenchTlsServer> lean_;
};

std::size_t ourExchange(const std::string& url)
{
    korvanta::TokenRequest request(kApiKey, kSecretKey, url);
    request.Post();
    return korvanta::TokenRequestParts::response(request).size();
}

std::size_t appendReply(char* data, std::size_t size, std::size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The same request line, headers and body bytes as ours, through libcurl.
class CurlExchange {
public:
    explicit CurlExchange(const std::string& url) : url_(url)
    {
        korvanta::FormDataBody body;
        body.AddFormField(korvanta::kFieldGrantType, u"client_credentials");
        body.AddFormField(korvanta::kFieldClientId, kApiKey);
        body.AddFormField(korvanta::kFieldClientSecret, kSecretKey);
        body_ = body.bytes();
        const std::string lines[] = {
            "Connection: keep-alive",
            "Content-Type: " + body.contentType(),
            std::string("Accept: ") + korvanta::kAcceptValue,
            std::string("User-Agent: ") + korvanta::kUserAgentValue,
            "Expect:",
        };
        for (const std::string& line : lines)
            headers_ = curl_slist_append(headers_, line.c_str());
        caFile_ = certificatePath("ca.pem");
    }
    ~CurlExchange() { curl_slist_free_all(headers_); }

    std::size_t run()
    {
        CURL* curl = curl_easy_init();
        if (!curl)
            throw std::runtime_error("curl_easy_init failed");
        std::string received;
        curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body_.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile_.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(curl, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendReply);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
        const CURLcode code = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        if (code != CURLE_OK || status != 200)
            throw std::runtime_error(std::string("libcurl: ") + curl_easy_strerror(code));
        return received.size();
    }

private:
    std::string url_;
    std::string body_;
    std::string caFile_;
    curl_slist* headers_ = nullptr;
};

void BM_Exchange_Ours(benchmark::State& state)
{
    const Server server;
    const std::string url = server.url();
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(ourExchange(url));
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}

void BM_Exchange_Libcurl(benchmark::State& state)
{
    const Server server;
    CurlExchange exchange(server.url());
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(exchange.run());
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}

BENCHMARK(BM_Exchange_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Exchange_Libcurl)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints as usual and keeps each benchmark's median wall time per exchange.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> medians;  // in the benchmark's unit (ms)
};

// Under callgrind: each client's first exchange, then `count` more, each set in
// its own dump. Only the main thread is the client; the server runs on others.
int countInstructions(int count)
{
    const Server server;
    const std::string url = server.url();
    CurlExchange curl(url);
    auto measure = [](const char* name, int times, auto&& exchange) {
        CALLGRIND_ZERO_STATS;
        CALLGRIND_START_INSTRUMENTATION;
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = 0; i < times; ++i)
            exchange();
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(name);
    };
    char name[64];
    measure("ours-first", 1, [&] { ourExchange(url); });
    std::snprintf(name, sizeof name, "ours-x%d", count);
    measure(name, count, [&] { ourExchange(url); });
    measure("libcurl-first", 1, [&] { curl.run(); });
    std::snprintf(name, sizeof name, "libcurl-x%d", count);
    measure(name, count, [&] { curl.run(); });
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    trustTestCaOnly();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::vector<char*> args(argv, argv + 1);
    int instructions = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--instructions=", 15) == 0)
            instructions = std::max(1, std::atoi(argv[i] + 15));
        else if (std::strcmp(argv[i], "--test-peer") == 0)
            useTestPeer = true;
        else
            args.push_back(argv[i]);
    }
    if (instructions > 0)
        return countInstructions(instructions);

    // Defaults that suit wall times drifting between runs: repetitions interleaved
    // at random, medians only. Flags given on the command line win.
    char repetitions[] = "--benchmark_repetitions=21";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    char minTime[] = "--benchmark_min_time=0.3";
    args.insert(args.begin() + 1, {repetitions, interleave, aggregates, minTime});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.medians.find("BM_Exchange_Ours");
    const auto curl = reporter.medians.find("BM_Exchange_Libcurl");
    if (ours != reporter.medians.end() && curl != reporter.medians.end()) {
        std::printf("\nmedian per exchange (%s): ours %.3f ms, libcurl %.3f ms, ours/libcurl %.2f (goal <= 1.00)\n",
                    useTestPeer ? "tests' scripted peer" : "lean server", ours->second, curl->second,
                    ours->second / curl->second);
    }
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
