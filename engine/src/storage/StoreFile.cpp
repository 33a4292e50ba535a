/*
 * Keeps one JSON document in one file. Load clears temporaries of interrupted saves, reads the
 * file up to a size cap and parses it; unusable content is renamed out of the way, and the caller
 * gets an empty optional, just as when there is nothing to read. Both Save overloads turn the
 * whole document into text before AtomicFile::Write is called, so one that cannot be serialised
 * never reaches the write.
 */
#include <tovra/engine/storage/StoreFile.h>

#include <tovra/engine/core/Log.h>
#include <tovra/engine/json/Json.h>
#include <tovra/engine/storage/AtomicFile.h>
#include <tovra/engine/storage/StorageError.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace Tovra::Engine {

namespace {

// A store file this large is not something the SDK wrote; reading it would only waste memory.
constexpr std::size_t MAX_STORE_FILE_BYTES = 64u << 20;

} // namespace

StoreFile::StoreFile(std::filesystem::path file, std::string kind)
    : file(std::move(file))
    , kind(std::move(kind))
{}

std::optional<nlohmann::ordered_json> StoreFile::Load() const
{
    if (auto removed = AtomicFile::RemoveLeftovers(file))
        Log::Info(fmt::format("{} file {}: removed {} temporary file(s) left by an interrupted save", kind, file.string(), removed));
    std::optional<std::string> content;
    try {
        content = AtomicFile::Read(file, MAX_STORE_FILE_BYTES);
    } catch (const StorageError& e) {
        // A failed read is handled like bad JSON: the file is renamed, so a later Save does not
        // overwrite it.
        MoveAside(e.what());
        return std::nullopt;
    }
    // No content is not a fault, so nothing is moved or logged. An empty string still goes on to
    // the parser.
    if (!content) return std::nullopt;
    // The parser's message quotes the text it choked on, and that text may be a secret: only
    // the fact is logged.
    bool tooDeep = false;
    auto document = Json::ParseOrDiscarded<nlohmann::ordered_json>(*content, &tooDeep);
    if (document.is_discarded()) {
        MoveAside(tooDeep ? "JSON nested deeper than " + std::to_string(Json::MAX_DEPTH) + " levels" : "not valid JSON");
        return std::nullopt;
    }
    return document;
}

void StoreFile::MoveAside(std::string_view reason) const
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto aside = file;
    aside += ".corrupt-" + std::to_string(seconds);
    std::error_code ec;
    // symlink_status looks at the link itself, so even a dangling link counts as a taken name. A
    // second bad file within second 1700000000 ends in ".corrupt-1700000000-2".
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, ec)) && n < 100; ++n) {
        aside = file;
        aside += ".corrupt-" + std::to_string(seconds) + "-" + std::to_string(n);
    }
    if (std::rename(file.c_str(), aside.c_str()) == 0) {
        Log::Error(fmt::format("{} file {} is unusable ({}); moved it aside to {} and starting empty", kind, file.string(), reason,
                               aside.string()));
    } else {
        Log::Error(fmt::format("{} file {} is unusable ({}) and could not be moved aside ({}); starting empty", kind, file.string(), reason,
                               std::strerror(errno)));
    }
}

namespace {

std::string Text(const std::filesystem::path& file, const nlohmann::ordered_json& document, int indent)
{
    try {
        // dump throws when a string in the document is not valid UTF-8; an indent of -1 gives
        // compact output on one line.
        return document.dump(indent);
    } catch (const nlohmann::json::exception& e) {
        throw StorageError(fmt::format("Cannot save {}: {}", file.string(), e.what()));
    }
}

} // namespace

void StoreFile::Save(const nlohmann::ordered_json& document, int indent) const { AtomicFile::Write(file, Text(file, document, indent)); }

void StoreFile::Save(const nlohmann::ordered_json& document, const std::function<void()>& beforeReplace) const
{
    AtomicFile::Write(file, Text(file, document, -1), beforeReplace);
}

void StoreFile::RequireUtf8(std::string_view text, std::string_view what)
{
    // Uses the same strict dump as Save, so text accepted here cannot make Save fail over its
    // encoding.
    try {
        (void)nlohmann::json(std::string(text)).dump();
    } catch (const nlohmann::json::exception&) {
        throw std::invalid_argument(std::string(what) + " is not valid UTF-8");
    }
}

} // namespace Tovra::Engine
