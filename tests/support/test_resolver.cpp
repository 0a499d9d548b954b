#include "tests/support/test_resolver.hpp"

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <mutex>
#include <string_view>
#include <thread>

#include "engine/ascii.hpp"

namespace korvex::testing {

namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::vector<std::string>& Asked() {
    static auto& asked = *new std::vector<std::string>;  // resolver threads may outlive main
    return asked;
}

// Whether name lies under domain, as NamesResolvedUnder takes it.
bool Under(std::string_view name, std::string_view domain) {
    if (name.ends_with('.')) name.remove_suffix(1);
    if (name.size() < domain.size() || !EqualNoCase(name.substr(name.size() - domain.size()), domain)) return false;
    return name.size() == domain.size() || name[name.size() - domain.size() - 1] == '.';
}

}  // namespace

std::vector<std::string> NamesResolved() {
    const std::lock_guard<std::mutex> held(Lock());
    return Asked();
}

int NamesResolvedUnder(const std::string& domain) {
    int count = 0;
    for (const std::string& name : NamesResolved()) count += Under(name, domain) ? 1 : 0;
    return count;
}

}  // namespace korvex::testing

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
    using korvex::testing::Under;
    static const auto kSystem = reinterpret_cast<decltype(&getaddrinfo)>(dlsym(RTLD_NEXT, "getaddrinfo"));
    const std::string name = node != nullptr ? node : "";
    {
        const std::lock_guard<std::mutex> held(korvex::testing::Lock());
        korvex::testing::Asked().push_back(name);
    }
    if (Under(name, "stalled.test")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(korvex::testing::kStalledResolveMs));
        return EAI_NONAME;
    }
    if (Under(name, "test")) return kSystem("127.0.0.1", service, hints, res);
    if (Under(name, "invalid")) return EAI_NONAME;
    return kSystem(node, service, hints, res);
}
