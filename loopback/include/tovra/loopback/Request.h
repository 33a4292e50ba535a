#pragma once

#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <strings.h>

namespace Tovra::Loopback {

/// Orders header names without regard to case, as HTTP compares them.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const { return ::strcasecmp(a.c_str(), b.c_str()) < 0; }
};

/// Header fields by name, sorted case-insensitively; a name sent twice keeps both values, and
/// one sent with an empty value counts as not sent.
using Headers = std::multimap<std::string, std::string, NoCase>;
/// Query parameters, decoded ("+" is a space), sorted by name.
using Params = std::multimap<std::string, std::string>;

/// One request as a route handler sees it: the whole head, the whole body (within the server's
/// limit) and where it came from. The server owns it for the length of the handler call.
struct Request {
    std::string method;
    /// The request target exactly as sent, query included.
    std::string target;
    /// The target's path, percent-decoded ("+" stays as it is).
    std::string path;
    Headers headers;
    Params params;
    std::string body;
    /// The route pattern's groups, matched against `path`.
    std::smatch matches;
    std::string remote_addr;
    int remote_port = -1;
    std::string local_addr;
    int local_port = -1;

    /// Whether a header of this name came (any case).
    bool has_header(const std::string& name) const { return headers.find(name) != headers.end(); }
    /// The first value of header `name`, or `fallback`.
    std::string get_header_value(const std::string& name, const std::string& fallback = {}) const;
    /// Whether the query names `name`.
    bool has_param(const std::string& name) const { return params.find(name) != params.end(); }
    /// The first value of query parameter `name`, or "".
    std::string get_param_value(const std::string& name) const;
    /// Whether the body is declared multipart/form-data.
    bool is_multipart_form_data() const;
};

} // namespace Tovra::Loopback
