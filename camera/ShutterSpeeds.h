#pragma once

#include <QString>
#include <optional>

namespace zelmora::camera {

// The camera window's shutter-speed texts by the library's Tv code: the
// control's own texts, plus -1 for a camera with no lens reported.
namespace ShutterSpeeds {

// The text for a code, or nothing when the code has no row.
std::optional<QString> text(int code);

// The seconds a shutter-speed text stands for ("1/125" 0.008, "0''5" 0.5,
// "30''" 30, "1.5''" 1.5, "1/6(1/3)" 0.1667); "Bulb", "" and anything else 0.
double seconds(const QString& tv);

}  // namespace ShutterSpeeds
}  // namespace zelmora::camera
