// Smoke test of the Windows build and its dependencies, run under Wine by ctest (cmake --preset windows):
//   - OpenSSL's two DLLs load from this program's own folder only, as the program will load them, and
//     libcrypto answers with the version its headers were configured for; libssl makes a client context;
//   - the DLLs name no folder of their own for configuration or CA certificates, unless an administrator
//     sets one in the registry (none is set in the test's Wine prefix);
//   - PCRE2 (static, 16-bit code units) matches, alone and through the project's token extraction.
// Prints what it found; exits non-zero at the first thing that is wrong.

#include "TokenExtraction.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <pcre2.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

int fail(const char* what)
{
    std::printf("FAIL: %s\n", what);
    return 1;
}

// The folder of this executable, with its trailing backslash: the DLLs are searched for there and in System32,
// never in the current folder or PATH.
std::wstring ownFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

HMODULE loadBeside(const std::wstring& folder, const wchar_t* name)
{
    // Full path plus DLL_LOAD_DIR: libssl's import of libcrypto resolves in the same folder.
    return LoadLibraryExW((folder + name).c_str(), nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

template <typename Function>
Function symbol(HMODULE library, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

int checkOpenSsl()
{
    const std::wstring folder = ownFolder();
    if (folder.empty())
        return fail("GetModuleFileNameW");
    HMODULE crypto = loadBeside(folder, L"libcrypto-3-x64.dll");
    if (!crypto) {
        std::printf("libcrypto-3-x64.dll: error %lu\n", GetLastError());
        return fail("loading libcrypto-3-x64.dll from the program's folder");
    }
    HMODULE ssl = loadBeside(folder, L"libssl-3-x64.dll");
    if (!ssl) {
        std::printf("libssl-3-x64.dll: error %lu\n", GetLastError());
        return fail("loading libssl-3-x64.dll from the program's folder");
    }

    const auto version = symbol<decltype(&OpenSSL_version)>(crypto, "OpenSSL_version");
    if (!version)
        return fail("libcrypto has no OpenSSL_version");
    const char* text = version(OPENSSL_VERSION);
    std::printf("libcrypto: %s\n", text);
    if (std::strcmp(text, OPENSSL_VERSION_TEXT) != 0) {
        std::printf("the headers say: %s\n", OPENSSL_VERSION_TEXT);
        return fail("the DLL is not the version of the headers");
    }

    // scripts/windows-deps.sh builds with OSSL_WINCTX: the folders come from HKLM only, never from the Unix
    // default /usr/local/ssl, which on Windows is a folder any user may create.
    // (OpenSSL 3.5 prints the macro's name here, not its value: what counts is that it is not Undefined.)
    const char* context = version(OPENSSL_WINCTX);
    std::printf("libcrypto: %s, %s\n", context, version(OPENSSL_DIR));
    if (std::strcmp(context, "OSSL_WINCTX: Undefined") == 0)
        return fail("libcrypto is not built to take its folders from the registry");
    const auto certificateFile = symbol<decltype(&X509_get_default_cert_file)>(crypto, "X509_get_default_cert_file");
    if (!certificateFile)
        return fail("libcrypto has no X509_get_default_cert_file");
    if (const char* file = certificateFile()) {
        std::printf("default CA file: %s\n", file);
        return fail("libcrypto names a CA file without a registry setting");
    }
    std::printf("libcrypto: no default CA file without the registry\n");

    const auto clientMethod = symbol<decltype(&TLS_client_method)>(ssl, "TLS_client_method");
    const auto newContext = symbol<decltype(&SSL_CTX_new)>(ssl, "SSL_CTX_new");
    const auto freeContext = symbol<decltype(&SSL_CTX_free)>(ssl, "SSL_CTX_free");
    if (!clientMethod || !newContext || !freeContext)
        return fail("libssl lacks TLS_client_method, SSL_CTX_new or SSL_CTX_free");
    SSL_CTX* client = newContext(clientMethod());
    if (!client)
        return fail("SSL_CTX_new(TLS_client_method())");
    freeContext(client);
    std::printf("libssl: a TLS client context made and freed\n");
    return 0;
}

int checkPcre2()
{
    // PCRE2's own API on UTF-16 text: a digit run after "expires_in":.
    constexpr std::u16string_view subject = u"{\"expires_in\":2592000,\"access_token\":\"24.abc-\u00e9\"}";
    constexpr char16_t pattern[] = u"\"expires_in\":(\\d+)";
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0, &errorCode,
                                     &errorOffset, nullptr);
    if (!code)
        return fail("pcre2_compile");
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    const int found = match ? pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                                          match, nullptr)
                            : -1;
    std::u16string digits;
    if (found == 2) {
        const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(match);
        digits.assign(subject.substr(offsets[2], offsets[3] - offsets[2]));
    }
    pcre2_match_data_free(match);
    pcre2_code_free(code);
    if (digits != u"2592000")
        return fail("PCRE2-16 did not find \"expires_in\":2592000");
    std::printf("pcre2-16: matched \"expires_in\":2592000\n");

    // The project's own extraction, a non-ASCII code unit included.
    const auto token = korvanta::extractTokenByPattern(subject);
    if (!token || *token != u"24.abc-\u00e9")
        return fail("extractTokenByPattern did not give 24.abc-\\u00e9");
    std::printf("extraction: access_token found\n");
    return 0;
}

}  // namespace

int wmain()
{
    if (checkOpenSsl() != 0 || checkPcre2() != 0)
        return 1;
    std::printf("all checks passed\n");
    return 0;
}
