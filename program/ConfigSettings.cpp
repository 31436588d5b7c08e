// Configuration settings over a QSettings INI file, opened for each access so
// that a change of the configuration location is followed at once.
#include "program/ConfigSettings.h"

#include <QSettings>
#include <QString>

#include "program/ConfigLocation.h"

namespace {

// The settings file: the project file while a project holds the configuration
// ("PATH;" and its name), otherwise sim.ini in the configuration folder.
QString settingsFile() {
  const QString location = QString::fromUtf8(configLocation().c_str());
  const QString projectPrefix = QStringLiteral("PATH;");
  if (location.startsWith(projectPrefix))
    return location.mid(projectPrefix.size());
  return location + QStringLiteral("/sim.ini");
}

QString keyPath(const char* section, const char* key) {
  return QString::fromUtf8(section) + QLatin1Char('/') + QString::fromUtf8(key);
}

} // namespace

bool cfgman_GetConfigSetting(const char* section, const char* key, YString* value) {
  const QSettings settings(settingsFile(), QSettings::IniFormat);
  const QVariant stored = settings.value(keyPath(section, key));
  if (value)
    *value = YString(stored.isValid() ? stored.toString().toUtf8().toStdString() : std::string());
  return stored.isValid();
}

void cfgman_WriteConfigSetting(const char* section, const char* key, const char* value) {
  QSettings settings(settingsFile(), QSettings::IniFormat);
  if (value)
    settings.setValue(keyPath(section, key), QString::fromUtf8(value));
  else
    settings.remove(keyPath(section, key));
}
