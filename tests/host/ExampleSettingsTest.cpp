// The shipped config/tovra.example.toml is the settings' documentation: it must load, and its
// keys must be exactly the keys the code reads (every key read is documented, nothing documented
// is unknown). The keys read are the dotted string literals of the client, host and sandbox
// sources; the example's commented-out keys count as documented.
#include <tovra/engine/core/Settings.h>

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::filesystem::path SOURCE = TOVRA_SOURCE_DIR;
const std::filesystem::path EXAMPLE = SOURCE / "config" / "tovra.example.toml";

std::string ReadText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Flatten(const toml::table& table, const std::string& prefix, std::set<std::string>& keys)
{
    for (auto&& [key, node] : table) {
        std::string name = prefix.empty() ? std::string(key.str()) : prefix + "." + std::string(key.str());
        if (auto* inner = node.as_table()) Flatten(*inner, name, keys);
        else keys.insert(name);
    }
}

// Every key of the example, the commented-out ones uncommented (so they must be valid TOML too).
std::set<std::string> DocumentedKeys()
{
    static const std::regex commentedKey(R"(^#\s*([a-z_]+\s*=.*)$)");
    std::istringstream lines(ReadText(EXAMPLE));
    std::string text, line;
    while (std::getline(lines, line)) text += std::regex_replace(line, commentedKey, "$1") + "\n";
    std::set<std::string> keys;
    Flatten(toml::parse(text), "", keys);
    return keys;
}

// "section.key" literals outside comments. JSON paths of the backend's records ("user.id",
// "item.name") and file names ("main.xml", "secure.key") share the shape and are left out.
std::set<std::string> KeysRead()
{
    static const std::regex literal(R"re("([a-z]+)\.([a-z][a-z0-9_]*)")re");
    static const std::set<std::string> notSections{"user", "item"};
    static const std::set<std::string> fileTypes{"html", "js", "css", "json", "xml", "toml", "instance"};
    static const std::set<std::string> fileNames{"secure.key"};
    std::set<std::string> keys;
    for (const char* folder : {"engine", "sdk", "popup", "samples", "host", "sandbox"}) {
        for (auto& entry : std::filesystem::recursive_directory_iterator(SOURCE / folder)) {
            auto extension = entry.path().extension();
            if (extension != ".cpp" && extension != ".h") continue;
            std::istringstream lines(ReadText(entry.path()));
            std::string line;
            while (std::getline(lines, line)) {
                auto start = line.find_first_not_of(" \t");
                if (start != std::string::npos && line.compare(start, 2, "//") == 0) continue;
                for (auto it = std::sregex_iterator(line.begin(), line.end(), literal); it != std::sregex_iterator(); ++it)
                    if (!notSections.contains((*it)[1]) && !fileTypes.contains((*it)[2])
                        && !fileNames.contains((*it)[0].str().substr(1, (*it)[0].length() - 2)))
                        keys.insert((*it)[1].str() + "." + (*it)[2].str());
            }
            // The one top-level key.
            if (ReadText(entry.path()).find("GetString(\"culture\"") != std::string::npos) keys.insert("culture");
        }
    }
    return keys;
}

TEST(ExampleSettings, LoadsAndDocumentsExactlyTheKeysTheCodeReads)
{
    ASSERT_NO_THROW(Tovra::Engine::Settings::FromFile(EXAMPLE));
    auto documented = DocumentedKeys();
    auto read = KeysRead();
    ASSERT_FALSE(read.empty());
    for (auto& key : read) EXPECT_TRUE(documented.contains(key)) << key << " is read but not in " << EXAMPLE;
    for (auto& key : documented) EXPECT_TRUE(read.contains(key)) << key << " is documented but nothing reads it";
}

} // namespace
