#pragma once
#include <optional>
#include <string>

// The keychain stand-in: items (texts) by identifier in one file apart from the user defaults,
// Sandbox::keychainFile(), mode 0600, rewritten atomically on every change.
class Keychain {
public:
    static Keychain& shared();
    // nullopt when there is no such item.
    std::optional<std::string> stringForItem(const std::string& identifier) const;
    // False when the file could not be written; the stored items are then as before.
    bool setStringForItem(const std::string& identifier, const std::string& value);
    bool removeItem(const std::string& identifier);
};
