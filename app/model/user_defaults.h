#pragma once
// The user's defaults: small flags the application keeps between launches
// ("LWAskedHeardFrom", "LWOnboardingDone"). QSettings keeps them on Linux;
// tests and a process without settings use the in-memory store.

#include <map>
#include <memory>
#include <optional>
#include <string>

class QSettings;

namespace larkwell {

class UserDefaults {
 public:
  virtual ~UserDefaults() = default;
  // False when the key was never set or holds no flag.
  virtual bool flag(const std::string& key) const = 0;
  virtual void setFlag(const std::string& key, bool value) = 0;
};

// QSettings: the user's settings file (~/.config/Larkwell/Larkwell.conf), or
// the given INI file.
class SettingsUserDefaults final : public UserDefaults {
 public:
  SettingsUserDefaults();
  explicit SettingsUserDefaults(const std::string& iniFile);
  ~SettingsUserDefaults() override;

  bool flag(const std::string& key) const override;
  void setFlag(const std::string& key, bool value) override;

 private:
  std::unique_ptr<QSettings> settings_;
};

class MemoryUserDefaults final : public UserDefaults {
 public:
  bool flag(const std::string& key) const override {
    const auto found = flags_.find(key);
    return found != flags_.end() && found->second;
  }
  void setFlag(const std::string& key, bool value) override { flags_[key] = value; }

 private:
  std::map<std::string, bool> flags_;
};

}  // namespace larkwell
