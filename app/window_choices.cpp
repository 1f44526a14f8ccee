/*
 * Turns QSettings values into the window's stored choices and writes them back. Flags accept only
 * booleans or the words true and false, and the port accepts only strings.
 */
#include "app/window_choices.h"

#include <QSettings>

std::optional<bool> StoredBool(const QVariant& value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  // Never QVariant::toBool on text: it calls every text but "", "0" and "false" true.
  const QString text = value.toString();
  if (text == QLatin1String("true")) return true;
  if (text == QLatin1String("false")) return false;
  return std::nullopt;
}

std::optional<std::string> StoredText(const QVariant& value) {
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString().toStdString();
}

StoredChoices ReadStoredChoices(QSettings& settings) {
  StoredChoices c;
  // A missing or ill-typed flag reads as false.
  c.findAllComms = StoredBool(settings.value("FindAllComms")).value_or(false);
  if (auto port = StoredText(settings.value("CommPort"))) {
    // This lets a stored empty port name be told apart from no stored port.
    c.commPortExists = true;
    c.commPort = *port;
  }
  return c;
}

void WriteStoredChoices(QSettings& settings, bool findAllComms, bool verboseLog,
                        const std::string& commPort) {
  settings.setValue("FindAllComms", findAllComms);
  // VerboseLog is written here but not read back by ReadStoredChoices.
  settings.setValue("VerboseLog", verboseLog);
  settings.setValue("CommPort", QString::fromStdString(commPort));
  settings.sync();
}
