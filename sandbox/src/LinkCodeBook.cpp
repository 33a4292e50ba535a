/*
 * Issues random codes and redeems each once; both paths hash the code before locking, so the lock
 * covers only the book.
 */
#include "LinkCodeBook.h"

#include "Codec.h"

namespace Tovra::Sandbox {

LinkCodeBook::LinkCodeBook(std::size_t capacity, BookClock clock)
    : codes(capacity, LIFETIME, std::move(clock))
{}

std::string LinkCodeBook::Issue()
{
    std::string code = Codec::RandomBase64Url(32);
    std::string key = Codec::Sha256Base64Url(code);
    std::lock_guard lock(mutex);
    codes.Add(key, true);
    return code;
}

bool LinkCodeBook::Take(const std::string& code)
{
    std::string key = Codec::Sha256Base64Url(code);
    std::lock_guard lock(mutex);
    // The stored bool carries no meaning: finding a live entry is the answer.
    return codes.Take(key).has_value();
}

} // namespace Tovra::Sandbox
