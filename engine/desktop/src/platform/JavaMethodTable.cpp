/*
 * Keeps callables by name and runs them; argument checks and conversions are already wrapped
 * inside the stored typed callables.
 */
#include <tovra/engine/detail/platform/JavaMethodTable.h>

namespace Tovra::Engine {

JavaMethodTable::JavaMethodTable(std::string ownerName)
    : owner(std::move(ownerName))
{}

// Assigning through the index operator lets a later definition replace an earlier one.
void JavaMethodTable::Add(std::string name, Method method) { methods[std::move(name)] = std::move(method); }

JavaValue JavaMethodTable::Invoke(const std::string& name, const std::vector<JavaValue>& args) const
{
    auto it = methods.find(name);
    if (it == methods.end()) throw JavaException("java.lang.NoSuchMethodError: " + owner + "." + name);
    return it->second(args);
}

bool JavaMethodTable::Has(const std::string& name) const { return methods.contains(name); }

} // namespace Tovra::Engine
