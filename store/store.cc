// Picks the current user's store for this platform.
#include "store/store.h"

#include <cstdlib>

#include "store/file_store.h"
#ifdef _WIN32
#include "store/registry_store.h"
#endif

namespace tolvane {

// Each call builds a new store object, so nothing is cached between loads and saves.
std::unique_ptr<SettingsStore> OpenUserStore() {
#ifdef _WIN32
  return OpenRegistryStore(kUserKeyParent, kUserKeyName);
#else
  std::optional<std::string> path =
      UserStorePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  // With neither variable giving an absolute folder, Load keeps the defaults and Save returns
  // false.
  if (!path) return OpenNoStore();
  return OpenFileStore(*path);
#endif
}

// When nothing is stored yet, this load also writes the defaults to the store.
void LoadSettings(ConversionSettings& settings) { OpenUserStore()->Load(settings); }

bool SaveSettings(const ConversionSettings& settings) { return OpenUserStore()->Save(settings); }

}  // namespace tolvane
