#pragma once

#include "platform/core/Api.h"

#include <QString>
#include <memory>
#include <optional>

ZELMORA_API_BEGIN

namespace zelmora::platform {

// The per-user settings store: string values addressed by application name,
// section and key. Sections and keys are matched without regard to letter case,
// as the desktop's store does; a read names its default and never writes it.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual QString get(const QString& app, const QString& section, const QString& key,
                        const QString& defaultValue) const = 0;
    virtual bool contains(const QString& app, const QString& section, const QString& key) const = 0;
    virtual void save(const QString& app, const QString& section, const QString& key,
                      const QString& value) = 0;
    virtual void remove(const QString& app, const QString& section, const QString& key) = 0;
    // Writes what was saved and has not reached the disk yet; a store that writes
    // each save at once has nothing to do. Raises AppError when a file cannot be
    // written.
    virtual void flush() {}
};

// The store in use. Production installs an IniSettingsStore; tests a memory one.
SettingsStore& settings();
void setSettings(std::shared_ptr<SettingsStore> store);

// A yes/no as a settings file may hold it, however the user or the program wrote
// it: "True" or "False" in any letter case, "1" or "0", or "-1" (the stored form of
// some yes/no values), blanks around it allowed. Any other text, an empty one
// included, is no yes/no: nullopt. Every reading of a yes/no setting goes through here.
std::optional<bool> yesNo(const QString& text);

// How a stored value that was not used is named in the trace:
// "Setting <section>/<key> = <text> is <why> and was not used".
QString notUsedLine(const QString& section, const QString& key, const QString& text,
                    const QString& why);
// Why a yes/no setting's text was not used.
inline const QString kNotYesNo = QStringLiteral("not True or False");

// Tells the settings' warning sink (the trace log, in the program): see
// IniSettingsStore::setWarningSink.
void settingsWarning(const QString& text);

}  // namespace zelmora::platform

ZELMORA_API_END
