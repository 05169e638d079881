// The unqualified class name of an object's dynamic type, for wiring-error messages.
// Any thread.
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace qtk {

template <typename T>
[[nodiscard]] std::string typeName(const T& object) {
    const char* mangled = typeid(object).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                          &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // Drop namespaces but keep template arguments whole.
    const auto bracket = name.find('<');
    const auto colons = name.rfind("::", bracket);
    if (colons != std::string::npos) {
        name.erase(0, colons + 2);
    }
    return name;
}

} // namespace qtk
