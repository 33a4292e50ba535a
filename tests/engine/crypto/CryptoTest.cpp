/*
 * Checks hashing, base64 in both alphabets, hex text and random bytes against fixed vectors or,
 * for random data, against properties that hold for practically every run. Decoding is strict, so
 * each malformed text must raise CryptoError instead of giving partial bytes.
 */
#include <tovra/engine/crypto/Crypto.h>
#include <tovra/engine/crypto/CryptoError.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Tovra::Engine;

namespace {

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

} // namespace

TEST(Crypto, Sha256KnownVectors)
{
    EXPECT_EQ(Crypto::ToHex(Crypto::Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Crypto::ToHex(Crypto::Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Crypto, Base64MatchesRfc4648AndRoundTrips)
{
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Crypto::Base64Encode(Crypto::BytesOf(plain)), encoded) << plain;
        EXPECT_EQ(Text(Crypto::Base64Decode(encoded)), plain) << encoded;
    }
    // Bytes that hit both alphabets' last two characters.
    const std::vector<std::uint8_t> high = {0xFB, 0xFF, 0xBF, 0x00, 0xFE};
    // FB FF BF splits into the six-bit values 62, 63, 62, 63, giving "+/+/"; the two bytes left
    // over need three characters and one "=".
    EXPECT_EQ(Crypto::Base64Encode(high), "+/+/AP4=");
    EXPECT_EQ(Crypto::Base64UrlEncode(high), "-_-_AP4");
    EXPECT_EQ(Crypto::Base64Decode("+/+/AP4="), high);
    EXPECT_EQ(Crypto::Base64UrlDecode("-_-_AP4"), high);
}

TEST(Crypto, Base64RejectsMalformedTextClearly)
{
    // Among these are missing padding, the other alphabet, text after padding, and "Zh==", whose
    // unused low bits are not zero as they are in "Zg==".
    const char* badStandard[] = {"Zg", "Zg=", "Zm9v!", "Zm 9v", "-_-_", "Zh==", "Zm9vYg==Zg==", "="};
    for (const char* text : badStandard) {
        try {
            Crypto::Base64Decode(text);
            // Not fatal, so the remaining texts are still tried.
            ADD_FAILURE() << "accepted " << text;
        } catch (const CryptoError& e) {
            EXPECT_NE(std::string(e.what()).find("Malformed base64"), std::string::npos) << e.what();
        }
    }
    // The URL form refuses padding, and a lone "Z" carries six bits, too few for a byte.
    const char* badUrl[] = {"Zg==", "+/+/", "Zm9v!", "Z"};
    for (const char* text : badUrl) EXPECT_THROW(Crypto::Base64UrlDecode(text), CryptoError) << text;
}

TEST(Crypto, PkceChallengeFromRfc7636AppendixB)
{
    const std::string verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
    // The 32-byte digest becomes 43 characters, with no padding.
    EXPECT_EQ(Crypto::Base64UrlEncode(Crypto::Sha256(verifier)), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Crypto, RandomBytesFillEveryByteAndDiffer)
{
    EXPECT_TRUE(Crypto::RandomBytes(0).empty());
    // With 64 draws of 32 bytes, a byte position stuck at zero would show.
    std::vector<std::uint8_t> orOfAll(32, 0);
    std::set<std::vector<std::uint8_t>> seen;
    for (int i = 0; i < 64; ++i) {
        auto bytes = Crypto::RandomBytes(32);
        ASSERT_EQ(bytes.size(), 32u);
        for (std::size_t b = 0; b < bytes.size(); ++b) orOfAll[b] |= bytes[b];
        seen.insert(bytes);
    }
    EXPECT_EQ(seen.size(), 64u);
    // A working generator leaves a given position at zero in all 64 draws with a chance of 256 to
    // the power of -64.
    for (auto b : orOfAll) EXPECT_NE(b, 0);
}

TEST(Crypto, ToHexIsLowercase)
{
    const std::vector<std::uint8_t> bytes = {0x00, 0x0A, 0xAB, 0xFF};
    EXPECT_EQ(Crypto::ToHex(bytes), "000aabff");
    EXPECT_EQ(Crypto::ToHex({}), "");
}
