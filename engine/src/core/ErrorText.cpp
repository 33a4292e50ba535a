/*
 * Turns a stored exception into text: empty for none, what() for standard exceptions, a fixed
 * phrase otherwise.
 */
#include <tovra/engine/core/ErrorText.h>

namespace Tovra::Engine {

std::string DescribeError(const std::exception_ptr& error)
{
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace Tovra::Engine
