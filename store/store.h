// Keeping the options between runs: the per-user registry on Windows, a text
// file in the user's configuration folder elsewhere.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/base/settings.h"

namespace tolvane {

// A place where the options live between runs.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // `settings` holds the defaults on entry. On first use (nothing stored yet)
  // writes the defaults. Takes each stored value that is a readable DWORD;
  // anything else leaves its field as it was. Failures are silent.
  virtual void Load(ConversionSettings& settings) = 0;
  // Writes every option. Never leaves a broken or half-written store.
  // Returns false when the store could not be written.
  virtual bool Save(const ConversionSettings& settings) = 0;
  // Where the store is, for messages and the README ("HKEY_CURRENT_USER\..." or a file path);
  // empty when there is no store (no home folder to keep it in).
  virtual std::string Location() const = 0;
};

// The current user's store: the registry key HKEY_CURRENT_USER\SOFTWARE\kestrino
// on Windows, $XDG_CONFIG_HOME/kestrino/settings.reg (~/.config when unset)
// elsewhere.
std::unique_ptr<SettingsStore> OpenUserStore();

// A store in a text file at `path`, in the form of a registry export.
std::unique_ptr<SettingsStore> OpenFileStore(const std::string& path);

// The text form of the file store.
std::string FormatStoreText(const ConversionSettings& settings);
// Takes from `text` every option stored as a DWORD; returns false when the text
// is not a store at all (e.g. binary, or the header is missing).
bool ParseStoreText(std::string_view text, ConversionSettings& settings);

// Loads from / saves to the current user's store.
void LoadSettings(ConversionSettings& settings);
bool SaveSettings(const ConversionSettings& settings);

}  // namespace tolvane
