#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/rcsdk/RemoteCapture.h"

namespace zelmora::vosquin {

// The "Communication setting" choice: the cameras the library finds, by display
// name, in a drop-down list ("(None)" when there are none), the first selected.
class CDeviceSelectDlg {
public:
    // True with the chosen camera's record; false when the user cancelled, chose
    // "(None)" or the cameras could not be listed (a message box says why).
    static bool choose(RCDeviceRecord& chosen);
    // The camera of display name `name`, found without asking anyone; false
    // when it is not on the bus or the cameras could not be listed.
    static bool find(const std::string& name, RCDeviceRecord& found);

private:
    // The cameras the library finds; none when they cannot be listed, after
    // a message box when `say`.
    static std::optional<std::vector<RCDeviceRecord>> devices(bool say);
};

}  // namespace zelmora::vosquin
