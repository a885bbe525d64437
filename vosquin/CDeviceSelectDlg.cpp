/*
 * Lists the cameras the remote-capture library enumerates, and lets the user pick one from a list
 * dialog or finds one by display name without asking. Both choose and find go through devices,
 * which opens an enumeration, collects records until a call fails, releases the enumerator, and
 * returns nothing unless that last result is accepted as the end of the list. A record whose type
 * is 0 counts as no camera in both.
 */
#include "vosquin/CDeviceSelectDlg.h"

#include <QStringList>
#include <cstring>
#include <vector>

#include "platform/os/Dialogs.h"
#include "vosquin/CameraTexts.h"
#include "vosquin/RcResult.h"

namespace zelmora::vosquin {

namespace {

void showError(RCResult code) {
    // The result code is shown in hexadecimal through texts::hex8.
    platform::Dialogs::msgBox(QString::fromStdString("ErrorCode = " + texts::hex8(code)));
}

}  // namespace

std::optional<std::vector<RCDeviceRecord>> CDeviceSelectDlg::devices(bool say) {
    std::vector<RCDeviceRecord> records;
    RCHandle enumerator = 0;
    // No enumerator exists when the reset fails, so this path returns before the loop and has
    // nothing to release.
    RCResult r = RCEnumDeviceReset(1, &enumerator);
    if (failed(r)) {
        if (say) showError(r);
        return std::nullopt;
    }
    for (;;) {
        RCDeviceRecord rec{};
        r = RCEnumDeviceNext(enumerator, &rec);
        // The loop stops on the first failing result, whether it is the end of the list or an
        // error; r keeps it for the check below.
        if (failed(r)) break;
        records.push_back(rec);
    }
    // The enumerator is released before the result is judged, so both outcomes free it.
    RCEnumDeviceRelease(enumerator);
    if (!enumerationEnded(r)) {
        if (say) showError(r);
        return std::nullopt;
    }
    return records;
}

namespace {

std::string displayName(const RCDeviceRecord& rec) {
    // strnlen is bounded by the field size, so a name that fills the whole array without a
    // terminator is not read past its end.
    return std::string(rec.name, strnlen(rec.name, sizeof rec.name));
}

}  // namespace

bool CDeviceSelectDlg::choose(RCDeviceRecord& chosen) {
    std::optional<std::vector<RCDeviceRecord>> found = devices(true);
    if (!found) return false;
    std::vector<RCDeviceRecord>& records = *found;
    QStringList names;
    for (const RCDeviceRecord& rec : records) names << QString::fromStdString(displayName(rec));
    // The placeholder record keeps names and records index for index; its zero type makes the
    // check below return false when "(None)" is picked.
    if (records.empty()) {
        names << QStringLiteral("(None)");
        records.push_back(RCDeviceRecord{});  // an empty record: nothing chosen
    }
    const int index =
        platform::Dialogs::chooseItem(QStringLiteral("Communication setting"), {}, names, 0);
    // An index outside the records, such as a negative one, returns false and leaves chosen
    // untouched.
    if (index < 0 || index >= int(records.size())) return false;
    if (records[std::size_t(index)].type == 0) return false;
    chosen = records[std::size_t(index)];
    return true;
}

bool CDeviceSelectDlg::find(const std::string& name, RCDeviceRecord& found) {
    const std::optional<std::vector<RCDeviceRecord>> records = devices(false);
    if (!records) return false;
    for (const RCDeviceRecord& rec : *records) {
        // The first matching record wins; later records of the same name are ignored.
        if (rec.type == 0 || displayName(rec) != name) continue;
        found = rec;
        return true;
    }
    return false;
}

}  // namespace zelmora::vosquin
