/*
 * Keeps a port and a token as a small JSON object on disk and reads them back strictly: what Read
 * returns has a port from 1 to 65535 and a non-empty token. The constructor writes the file, and
 * the destructor reads it again through the same checks before it deletes anything.
 */
#include "platform/InstanceFile.h"

#include <tovra/engine/json/Json.h>
#include <tovra/engine/storage/AtomicFile.h>

#include <tovra/thirdparty/NlohmannJson.h>

#include <system_error>

namespace Tovra::Host {

std::filesystem::path InstanceFile::In(const std::filesystem::path& folder) { return folder / FILE_NAME; }

std::optional<InstanceFile::Contents> InstanceFile::Read(const std::filesystem::path& file)
{
    std::optional<std::string> text;
    try {
        text = Engine::AtomicFile::Read(file, MAX_BYTES);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!text) return std::nullopt;
    auto json = Engine::Json::ParseOrDiscarded<nlohmann::json>(*text);
    if (!json.is_object()) return std::nullopt;
    auto port = json.find("port");
    auto token = json.find("token");
    // A negative or fractional port such as -1 or 80.5 is not an unsigned number and stops here.
    if (port == json.end() || !port->is_number_unsigned() || token == json.end() || !token->is_string()) return std::nullopt;
    auto number = port->get<std::uint64_t>();
    // The range is checked before narrowing: 4294967297 cast to int first would pass as port 1.
    if (number == 0 || number > 65535 || token->get_ref<const std::string&>().empty()) return std::nullopt;
    return Contents{static_cast<int>(number), token->get<std::string>()};
}

InstanceFile::InstanceFile(std::filesystem::path path, Contents written)
    : file(std::move(path))
    , contents(std::move(written))
{
    Engine::AtomicFile::Write(file, nlohmann::json{{"port", contents.port}, {"token", contents.token}}.dump());
}

InstanceFile::~InstanceFile()
{
    auto current = Read(file);
    if (!current || current->token != contents.token || current->port != contents.port) return;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

} // namespace Tovra::Host
