#include "support/TestCertificates.h"

#include <fstream>
#include <stdexcept>

namespace Tovra::Testing {

namespace {

// A throwaway CA and a server certificate it signed for IP 127.0.0.1, valid 2000-2100, made
// for these tests only. The key protects nothing: it exists so TLS verification can be tested.
constexpr const char* CA_CERT = R"(
-----BEGIN CERTIFICATE-----
MIIBZTCCAQqgAwIBAgICEAAwCgYIKoZIzj0EAwIwGDEWMBQGA1UEAwwNVG92cmEg
VGVzdCBDQTAgFw0wMDAxMDEwMDAwMDBaGA8yMTAwMDEwMTAwMDAwMFowGDEWMBQG
A1UEAwwNVG92cmEgVGVzdCBDQTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABM/d
Kni8L6VA7jO++dxWKOGLAkMU6l3DFz3ebo2rvXg/Yd5ZUwyzrb9h8wWEnEFzIhAJ
EqN6P/IohfrzxtsvluqjQjBAMA8GA1UdEwEB/wQFMAMBAf8wDgYDVR0PAQH/BAQD
AgEGMB0GA1UdDgQWBBQ1vSWDSaLOnY9qmalzO1hcCI+PvzAKBggqhkjOPQQDAgNJ
ADBGAiEAjeu8/YPA3Cu84SfW5YJfT/1RnESmJ/XmJwp2ZuNpVWkCIQDOOOycNX3f
xJxQ7zXwQF4Ns8IJ8jGiwQbALV0qZlXzdQ==
-----END CERTIFICATE-----
)";

constexpr const char* SERVER_CERT = R"(
-----BEGIN CERTIFICATE-----
MIIBojCCAUmgAwIBAgICEAEwCgYIKoZIzj0EAwIwGDEWMBQGA1UEAwwNVG92cmEg
VGVzdCBDQTAgFw0wMDAxMDEwMDAwMDBaGA8yMTAwMDEwMTAwMDAwMFowFDESMBAG
A1UEAwwJMTI3LjAuMC4xMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEobtrJDxD
RfIYwVwggebWnaI/4sF6XjbPS2ix+8+XtA2VgK5bEez07wB0CLi41AfuO2ZAKVqU
HEybipxSl4x7KKOBhDCBgTAJBgNVHRMEAjAAMA8GA1UdEQQIMAaHBH8AAAEwEwYD
VR0lBAwwCgYIKwYBBQUHAwEwDgYDVR0PAQH/BAQDAgeAMB0GA1UdDgQWBBTliRgv
GOVgfQ8B2bocZI3ldqeXcjAfBgNVHSMEGDAWgBQ1vSWDSaLOnY9qmalzO1hcCI+P
vzAKBggqhkjOPQQDAgNHADBEAiAuY1LQi30ifbHxysdLSS0JouSkxs733XFCGldq
AbQlawIgeGD9JTkPvSduvegvYjtM6AllERUvkMKLGCThCNF5/50=
-----END CERTIFICATE-----
)";

constexpr const char* SERVER_KEY = R"(
-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgDD1pN5o/EG5ojv7d
U+K2jf+iSUMP+N+x+eRhg/M1UrOhRANCAAShu2skPENF8hjBXCCB5tadoj/iwXpe
Ns9LaLH7z5e0DZWArlsR7PTvAHQIuLjUB+47ZkApWpQcTJuKnFKXjHso
-----END PRIVATE KEY-----
)";

void Write(const std::filesystem::path& path, const char* text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("TestCertificates: cannot write " + path.string());
}

} // namespace

TestCertificates::TestCertificates(const std::filesystem::path& folder)
    : caFile(folder / "ca.pem")
    , serverCertFile(folder / "server.pem")
    , serverKeyFile(folder / "server.key")
{
    Write(caFile, CA_CERT);
    Write(serverCertFile, SERVER_CERT);
    Write(serverKeyFile, SERVER_KEY);
}

} // namespace Tovra::Testing
