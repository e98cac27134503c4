// The first exchange of a fresh process, which is the one a user waits for: a fresh
// process doing one exchange (first_exchange_client) against the `curl` command
// doing the same POST, each run its own process, the two interleaved. Both use the
// system's trust store plus the test CA with SSL_CERT_FILE and SSL_CERT_DIR unset,
// as on a desktop, and TLS 1.2 against the lean loopback server.
//
//   first_exchange [runs]     runs per client (default 41), then one callgrind run
//
// The test CA joins the system store in a private copy of /etc/ssl/certs (every
// entry as it is, the test CA under its hash name, the bundle with the test CA
// appended) mounted over /etc/ssl/certs in a mount namespace of this process and
// its children only. OpenSSL's defaults (/usr/lib/ssl/certs, /usr/lib/ssl/cert.pem)
// and curl's (the same bundle and directory) lead there. Needs root or
// unprivileged user namespaces.
//
// Prints last `first exchange instructions N` (millions, the exchange alone in
// ours, all threads) and `first exchange ours/curl R` (median wall times).

#include "BenchTlsServer.h"
#include "FormDataBody.h"
#include "TestKeys.h"
#include "WireConstants.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kSystemCertDirectory[] = "/etc/ssl/certs";
constexpr char kSystemBundleName[] = "ca-certificates.crt";
constexpr char kTestCaName[] = "korvanta-test-ca.pem";

// The platform's usual reply, as bench_exchange serves it.
std::string replyBody()
{
    return "{\"refresh_token\":\"25.b55fe1d287227ca97aab219bb249b8ab.315360000.1798284651.282335-8574074\","
           "\"expires_in\":2592000,\"session_key\":\"9mzdWT\\/\\/ALMFmI7xKfXPtzmQ\",\"access_token\":"
           "\"24.6c5e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-8574074\",\"scope\":\"public "
           "brain_all_scope\",\"session_secret\":\"dfac94a3489fe9fca7c3221cbf7525ff\"}";
}

std::string reply()
{
    const std::string body = replyBody();
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void writeProcFile(const char* path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    if (!out)
        throw std::runtime_error(std::string("cannot write ") + path);
}

// Mounts made from here on are seen by this process and its children only. Must run
// before any thread starts (a user namespace cannot be entered by a threaded process).
void enterPrivateMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            throw std::runtime_error("no mount namespace: run as root or allow unprivileged user namespaces");
        writeProcFile("/proc/self/setgroups", "deny");
        writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        throw std::runtime_error("cannot make the mounts private");
}

// "bd979c38", the name OpenSSL's directory look-up opens for this certificate.
std::string subjectHash(const fs::path& certificate)
{
    FILE* file = std::fopen(certificate.c_str(), "r");
    if (file == nullptr)
        throw std::runtime_error("cannot read " + certificate.string());
    X509* x509 = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (x509 == nullptr)
        throw std::runtime_error("not a PEM certificate: " + certificate.string());
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08lx", X509_subject_name_hash(x509));
    X509_free(x509);
    return hash;
}

// The system store plus the test CA, in both of its forms, over /etc/ssl/certs.
void addTestCaToSystemStore(const fs::path& work, const fs::path& testCa)
{
    const fs::path copy = work / "certs";
    fs::create_directory(copy);
    for (const fs::directory_entry& entry : fs::directory_iterator(kSystemCertDirectory)) {
        const fs::path target = copy / entry.path().filename();
        if (entry.is_symlink())
            fs::create_symlink(fs::read_symlink(entry.path()), target);
        else if (entry.is_regular_file())
            fs::copy_file(entry.path(), target);
        else
            fs::create_symlink(entry.path(), target);
    }
    const fs::path bundle = copy / kSystemBundleName;
    const std::string systemBundle = readFile(fs::path(kSystemCertDirectory) / kSystemBundleName);
    fs::remove(bundle);
    writeFile(bundle, systemBundle + readFile(testCa));

    fs::copy_file(testCa, copy / kTestCaName);
    const std::string hash = subjectHash(testCa);
    int slot = 0;
    while (fs::exists(fs::symlink_status(copy / (hash + "." + std::to_string(slot)))))
        ++slot;
    fs::create_symlink(kTestCaName, copy / (hash + "." + std::to_string(slot)));

    if (::mount(copy.c_str(), kSystemCertDirectory, nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error("cannot mount the store copy over /etc/ssl/certs");
}

struct Finished {
    double milliseconds = 0;
    bool succeeded = false;
};

// Starts `argv`, stdout into `output` and stderr beside it (`output`.stderr), and
// waits: the wall time from spawn to exit.
Finished run(const std::vector<std::string>& argv, const fs::path& output)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string errors = output.string() + ".stderr";
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;
    return {took.count(), WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The same request as ours: request line version, headers and the 564-byte body.
std::vector<std::string> curlCommand(const std::string& url, const fs::path& bodyFile, const std::string& contentType)
{
    // Laid out by hand: each -H beside its header.
    // clang-format off
    return {"curl", "-sS", "-4", "--http1.0", "--tlsv1.2", "--tls-max", "1.2",
            "-H", "Connection: keep-alive",
            "-H", "Content-Type: " + contentType,
            "-H", std::string("Accept: ") + korvanta::kAcceptValue,
            "-H", std::string("User-Agent: ") + korvanta::kUserAgentValue,
            "-H", "Expect:",
            "--data-binary", "@" + bodyFile.string(), url};
    // clang-format on
}

// Instructions of our client's exchange (the dump the client names "first exchange").
double exchangeInstructions(const fs::path& client, const std::string& url, const fs::path& work)
{
    const fs::path dumps = work / "callgrind";
    fs::create_directory(dumps);
    const Finished finished = run({"valgrind", "--tool=callgrind", "--collect-atstart=no",
                                   "--callgrind-out-file=" + (dumps / "out.%p").string(), client.string(), url},
                                  work / "callgrind.stdout");
    if (!finished.succeeded)
        throw std::runtime_error("the callgrind run failed (is valgrind installed?)");
    for (const fs::directory_entry& entry : fs::directory_iterator(dumps)) {
        std::istringstream lines(readFile(entry.path()));
        bool named = false;
        for (std::string line; std::getline(lines, line);) {
            if (line == "desc: Trigger: Client Request: first exchange")
                named = true;
            if (named && (line.rfind("summary: ", 0) == 0 || line.rfind("totals: ", 0) == 0))
                return std::strtod(line.c_str() + line.find(' ') + 1, nullptr);
        }
    }
    throw std::runtime_error("no callgrind dump of the first exchange");
}

int measure(int runs, const fs::path& client, const fs::path& work)
{
    const fs::path certificates = KORVANTA_TEST_CERTS_DIR;
    enterPrivateMountNamespace();
    addTestCaToSystemStore(work, certificates / "ca.pem");
    // As on a desktop; these machines may set both.
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");

    korvanta::bench::BenchTlsServer server(certificates.string(), reply());
    const std::string url = server.url();
    korvanta::FormDataBody body;
    body.AddFormField(korvanta::kFieldGrantType, u"client_credentials");
    body.AddFormField(korvanta::kFieldClientId, korvanta::test::kApiKey);
    body.AddFormField(korvanta::kFieldClientSecret, korvanta::test::kSecretKey);
    const fs::path bodyFile = work / "body";
    writeFile(bodyFile, std::string(body.bytes()));

    struct Subject {
        const char* name;
        std::vector<std::string> argv;
        std::vector<double> times;
    };
    Subject subjects[] = {{"ours", {client.string(), url}, {}},
                          {"curl", curlCommand(url, bodyFile, body.contentType()), {}}};
    const fs::path output = work / "reply";
    auto once = [&](Subject& subject, bool keep) {
        const Finished finished = run(subject.argv, output);
        if (!finished.succeeded || readFile(output) != replyBody())
            throw std::runtime_error(std::string(subject.name) + ": the exchange failed or the reply differs: " +
                                     readFile(output.string() + ".stderr"));
        if (keep)
            subject.times.push_back(finished.milliseconds);
    };
    for (Subject& subject : subjects)  // warm-up: page cache, the server's first handshake
        once(subject, false);
    for (int i = 0; i < runs; ++i) {
        // Each goes first in every other round, so neither always follows the other.
        once(subjects[i % 2], true);
        once(subjects[1 - i % 2], true);
    }

    std::printf("first exchange in a fresh process, %d interleaved runs each (system store plus the test CA,\n"
                "SSL_CERT_FILE and SSL_CERT_DIR unset; %zu-byte body, TLS 1.2, loopback):\n",
                runs, body.bytes().size());
    for (const Subject& subject : subjects) {
        const auto [least, most] = std::minmax_element(subject.times.begin(), subject.times.end());
        std::printf("  %-4s median %7.2f ms  (fastest %.2f, slowest %.2f)\n", subject.name, median(subject.times),
                    *least, *most);
    }
    const double instructions = exchangeInstructions(client, url, work);
    std::printf("first exchange instructions %.1f\n", instructions / 1e6);
    std::printf("first exchange ours/curl %.2f\n", median(subjects[0].times) / median(subjects[1].times));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
    // The client sits beside this program.
    const fs::path client = fs::canonical("/proc/self/exe").parent_path() / "first_exchange_client";
    char pattern[] = "/tmp/korvanta-first-exchange-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    int result = 1;
    try {
        result = measure(runs, client, work);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "first_exchange: %s\n", error.what());
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return result;
}
