#include "platform/net_backend.h"

#include <atomic>

namespace platform::net {

namespace {
std::atomic<Backend*> installed{nullptr};
}  // namespace

Backend& backend() {
    Backend* b = installed.load();
    return b != nullptr ? *b : systemBackend();
}

void setBackend(Backend* replacement) { installed.store(replacement); }

}  // namespace platform::net
