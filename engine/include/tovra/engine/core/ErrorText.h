#pragma once

#include <exception>
#include <string>

namespace Tovra::Engine {

/// The message of a caught error, for log lines: what() of a std::exception, "unknown error"
/// for anything else, "" for a null pointer.
std::string DescribeError(const std::exception_ptr& error);

} // namespace Tovra::Engine
