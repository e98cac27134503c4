#pragma once
// The loopback TLS peers of the Windows tests (tests/windows/PeerServer.cpp on the Linux side,
// started by run-exchange.sh, which names their ports in KORVANTA_PEERS) and the trust in their
// CA: the test CA is added to the current user's ROOT store of the test's own Wine prefix, as an
// administrator would deploy a CA, so that Windows decides trust as it would for any site.

#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace korvanta::test {

// "token=40001,untrusted=40002,...": the peers run-exchange.sh started.
inline std::map<std::string, int> peerPorts()
{
    std::map<std::string, int> ports;
    const char* list = std::getenv("KORVANTA_PEERS");
    std::stringstream entries(list != nullptr ? list : "");
    for (std::string entry; std::getline(entries, entry, ',');) {
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos)
            ports[entry.substr(0, equals)] = std::stoi(entry.substr(equals + 1));
    }
    return ports;
}

// The peer's token endpoint; port 1 (nothing listens) for a peer that was not started.
inline std::string peerUrl(const std::string& name)
{
    static const std::map<std::string, int> ports = peerPorts();
    const auto found = ports.find(name);
    return "https://localhost:" + std::to_string(found != ports.end() ? found->second : 1) + "/oauth/2.0/token";
}

// The CA in the PEM file at `path` added to the current user's ROOT store.
inline bool trustCaFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DWORD length = 0;
    if (!::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                &length, nullptr, nullptr))
        return false;
    std::string der(length, '\0');
    if (!::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                reinterpret_cast<BYTE*>(der.data()), &length, nullptr, nullptr))
        return false;
    HCERTSTORE root = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (root == nullptr)
        return false;
    const BOOL added = ::CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING,
                                                          reinterpret_cast<const BYTE*>(der.data()), length,
                                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    ::CertCloseStore(root, 0);
    return added != FALSE;
}

// The test CA in the current user's ROOT store (KORVANTA_TEST_CA names its PEM file).
inline bool trustTestCa()
{
    const char* path = std::getenv("KORVANTA_TEST_CA");
    return path != nullptr && trustCaFile(path);
}

}  // namespace korvanta::test
