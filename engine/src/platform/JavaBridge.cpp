/*
 * Keeps a table of classes by name behind one mutex, so threads can register, remove and look up
 * classes at the same time. Bind hands out shared ownership, so a class already bound outlives its
 * removal.
 */
#include <tovra/engine/platform/JavaBridge.h>

#include <tovra/engine/platform/JavaException.h>

#include <stdexcept>

namespace Tovra::Engine {

void JavaBridge::RegisterClass(std::string name, std::shared_ptr<JavaClass> javaClass)
{
    if (name.empty()) throw std::invalid_argument("JavaBridge::RegisterClass: the class name is empty");
    if (!javaClass) throw std::invalid_argument("JavaBridge::RegisterClass: no class given for '" + name + "'");
    std::lock_guard lock(mutex);
    // Registering a name again replaces the earlier class.
    classes[std::move(name)] = std::move(javaClass);
}

bool JavaBridge::UnregisterClass(const std::string& name)
{
    std::lock_guard lock(mutex);
    return classes.erase(name) > 0;
}

std::shared_ptr<JavaClass> JavaBridge::Bind(const std::string& name) const
{
    std::lock_guard lock(mutex);
    if (auto it = classes.find(name); it != classes.end()) return it->second;
    throw JavaException("java.lang.ClassNotFoundException: " + name);
}

} // namespace Tovra::Engine
