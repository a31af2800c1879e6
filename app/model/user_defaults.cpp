/*
 * Stores boolean flags through QSettings, in the user's own settings or a given INI file, and
 * syncs after each write instead of waiting for the event loop.
 */
#include "app/model/user_defaults.h"

#include <QSettings>
#include <QString>
#include <QVariant>

namespace larkwell {

SettingsUserDefaults::SettingsUserDefaults()
    : settings_(
          std::make_unique<QSettings>(QStringLiteral("Larkwell"), QStringLiteral("Larkwell"))) {}

SettingsUserDefaults::SettingsUserDefaults(const std::string& iniFile)
    : settings_(
          std::make_unique<QSettings>(QString::fromStdString(iniFile), QSettings::IniFormat)) {}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
SettingsUserDefaults::~SettingsUserDefaults() = default;

bool SettingsUserDefaults::flag(const std::string& key) const {
  const QVariant value = settings_->value(QString::fromStdString(key));
  // An INI file keeps every value as text; only a flag's own words count.
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  // A missing key gives an invalid variant, whose text is empty, so it reads false.
  const QString text = value.toString();
  return text == QStringLiteral("true") || text == QStringLiteral("1");
}

void SettingsUserDefaults::setFlag(const std::string& key, bool value) {
  settings_->setValue(QString::fromStdString(key), value);
  settings_->sync();
}

}  // namespace larkwell
