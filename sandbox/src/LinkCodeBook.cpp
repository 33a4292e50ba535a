/*
 * Issue stores a digest and returns the code; Take hashes its argument to match.
 */
#include "LinkCodeBook.h"

#include "Codec.h"

namespace Tovra::Sandbox {

std::string LinkCodeBook::Issue()
{
    std::string code = Codec::RandomBase64Url(32);
    std::lock_guard lock(mutex);
    codes.insert(Codec::Sha256Base64Url(code));
    return code;
}

bool LinkCodeBook::Take(const std::string& code)
{
    std::lock_guard lock(mutex);
    // Lookup and removal are one step under the lock, so of two simultaneous calls only one gets
    // true.
    return codes.erase(Codec::Sha256Base64Url(code)) == 1;
}

} // namespace Tovra::Sandbox
