#pragma once

#include <tovra/engine/platform/JavaClass.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Tovra::Engine {

/// The registry of Java classes game code can reach by name. On a device the host registers
/// classes backed by JNI; elsewhere, and in tests, native stand-ins take their place, so game
/// code that looks up "com.example.Plugin" runs unchanged. Safe to use from several threads.
class JavaBridge {
public:
    /// Makes a class reachable under its fully qualified name, replacing any class registered
    /// under that name before. Throws std::invalid_argument for an empty name or a null class.
    void RegisterClass(std::string name, std::shared_ptr<JavaClass> javaClass);
    /// Removes a class; returns whether one was registered under that name.
    bool UnregisterClass(const std::string& name);
    /// The class registered under that name (shared with the bridge). Throws
    /// JavaException("java.lang.ClassNotFoundException: <name>") when there is none.
    std::shared_ptr<JavaClass> Bind(const std::string& name) const;

private:
    mutable std::mutex mutex;
    std::map<std::string, std::shared_ptr<JavaClass>, std::less<>> classes;
};

} // namespace Tovra::Engine
