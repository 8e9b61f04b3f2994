/*
 * Holds at most one version record behind a mutex: registering replaces it, clearing empties it,
 * and reading returns a copy that later changes do not touch.
 */
#include "platform/VersionResource.h"

#include <mutex>

namespace platform {

namespace {
std::mutex g_mutex;
std::optional<VersionResource> &Registered() {
  // Built on first use.
  static std::optional<VersionResource> r;
  return r;
}
} // namespace

void RegisterVersionResource(const VersionResource &resource) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Registered() = resource;
}

void ClearVersionResource() {
  std::lock_guard<std::mutex> lock(g_mutex);
  Registered().reset();
}

std::optional<VersionResource> GetVersionResource() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Registered();
}

} // namespace platform
