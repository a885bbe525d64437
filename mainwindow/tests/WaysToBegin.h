#pragma once

#include <ostream>

// The ways the program begins a frame. Tests of what must hold whoever began a
// frame are generated from this list.
namespace zelmora::testenv {

enum class Begun {
    ShortRun,              // Image Capture's Short Exposures, two 4'' frames
    BulbRun,               // its Long Exposures, two bulb frames on the serial cable
    SequenceStep,          // the first of two bulb steps of an exposure sequence
    FocusFrame,            // the toolbar's Shutter Release, a 4'' focus frame kept on disk
    ContinuousFocusing,    // the toolbar's Start, 4'' focus frames every 8 s
    AutofocusFrame,        // the first frame of an autofocus run
    CameraControlRelease,  // the camera control's own Release in capture mode, 4''
    ManualPress,           // Image Capture's PressShutter, held in Bulb
};
inline constexpr Begun kBegun[] = {Begun::ShortRun,
                                   Begun::BulbRun,
                                   Begun::SequenceStep,
                                   Begun::FocusFrame,
                                   Begun::ContinuousFocusing,
                                   Begun::AutofocusFrame,
                                   Begun::CameraControlRelease,
                                   Begun::ManualPress};
inline const char* const kBegunNames[] = {
    "AShortRun",          "ABulbRun",         "ASequenceStep",         "AFocusFrame",
    "ContinuousFocusing", "AnAutofocusFrame", "CameraControlsRelease", "AManualPress"};

// Focus frames are taken in focus mode, the others in capture mode.
inline bool inFocusMode(Begun b) {
    return b == Begun::FocusFrame || b == Begun::ContinuousFocusing || b == Begun::AutofocusFrame;
}

inline void PrintTo(Begun b, std::ostream* os) {
    *os << kBegunNames[int(b)];
}

}  // namespace zelmora::testenv
