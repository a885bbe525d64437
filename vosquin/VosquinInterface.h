#pragma once

#include <cstdint>

#include "platform/automation/Dispatch.h"

// The control's published interface: its dispatch identifiers and the member and
// event tables that stand in for its type information. The control and the host
// both use them.
namespace zelmora::vosquin::ids {

enum Property : automation::DispId {
    kCamModel = 1,
    kThumbPc = 2,
    kPicPc = 3,
    kThumbCam = 4,
    kPicCam = 5,
    kSavePath = 6,
    kTv = 7,
    kAv = 8,
    kConnected = 9,
    kFocusMode = 10,
    kMirrorLock = 11,
    kFileName = 12,
    kNoShotsLeft = 13,
    kImageQuality = 14,
    kImageSize = 15,
    kISO = 16,
    kShootingMode = 17,
    kSaveFocusImages = 18,
    kFocusSavePath = 19,
    kWaitingForDownload = 20,
    kAllowedTv = 21,
    // Read-only, numbered after the methods: how many pictures are still to be
    // reported through OnComplete. Read in OnComplete, those of the reported
    // picture's own release (a release may give a thumbnail, or a RAW and a
    // JPEG picture): 0 means the release's last picture has come (or failed).
    // Read at any other time, those of every release the camera has taken:
    // pictures on their way.
    kPicturesToCome = 29,
    // Read-only: the number the control gave its last release (read right
    // after Release), and, read in OnComplete, the number of the release that
    // took the reported picture (0: a release on the camera body, such as the
    // shutter cable's). A picture belongs to the release that took it.
    kLastRelease = 30,
    kPictureRelease = 31,
    // Read-only: how many of the control's own releases the camera has not
    // reported done (its shutter still open, or still busy with the exposure).
    // A camera ignores a press on its body (the shutter cable's) meanwhile.
    kReleasesExposing = 34,
    // Read-only, read in OnComplete: what became of the reported picture's
    // place when it was not the one asked for (its folder made again, written
    // in another folder, or not written and why); "" when it landed as asked.
    kPictureNote = 35,
};

// 22 is not used.
enum Method : automation::DispId {
    kConnect = 23,
    kDisconnect = 24,
    kEnd = 25,
    kRelease = 26,
    kRequestBatteryLevel = 27,
    kDevlopRaw = 28,
    // Numbered after the properties above: connects again, without asking, to
    // the camera chosen at the control's last Connect (kReleaseNotReady when
    // none was, or it is not on the bus).
    kReconnect = 32,
    // Release for a frame named for itself alone: its pictures take FileName
    // and go to SavePath ("": the folder as it stands), and the control's
    // FileName and SavePath stay as they are for every other frame. Answers as
    // Release does.
    kReleaseNamed = 33,
};

enum Event : automation::DispId {
    kOnComplete = 1,
    kOnConnected = 2,
    kOnDisconnected = 3,
    kOnBatteryLevelChange = 4,
    kOnReadyForRelease = 5,
    kOnStatusUpdate = 6,
    kOnBulbMode = 7,
    // The dialog's "Release", "Disconnect" or "End" button was pressed while a
    // host listens to the control's events (Button: the button's caption). The
    // host decides: it calls Release, Disconnect or End itself when it means
    // to, so that what the camera is taking lands first. Without a host
    // listening the buttons act at once.
    kOnButtonClick = 8,
};

}  // namespace zelmora::vosquin::ids

namespace zelmora::vosquin {

// What the Release method answers: 0 when the camera was told to take the
// picture; kReleaseNotReady when nothing can be released now (no camera, no
// download or card kind chosen); kReleaseBusy while the camera is still taking
// the last picture, or an image is being downloaded or waits to be; any other value is the camera
// library's code for a release the camera refused (such codes always carry a component bit),
// reported first through OnComplete as "Error:<code>".
inline constexpr std::int32_t kReleaseNotReady = 1;
inline constexpr std::int32_t kReleaseBusy = 2;

inline const automation::MemberTable& publishedMembers() {
    using namespace automation;
    static const MemberTable table({
        property("CamModel", ids::kCamModel, VarType::Text, true, false),
        property("ThumbPc", ids::kThumbPc, VarType::Bool),
        property("PicPc", ids::kPicPc, VarType::Bool),
        property("ThumbCam", ids::kThumbCam, VarType::Bool),
        property("PicCam", ids::kPicCam, VarType::Bool),
        property("SavePath", ids::kSavePath, VarType::Text),
        property("Tv", ids::kTv, VarType::Text),
        property("Av", ids::kAv, VarType::Text),
        property("Connected", ids::kConnected, VarType::Bool, true, false),
        property("FocusMode", ids::kFocusMode, VarType::Bool),
        property("MirrorLock", ids::kMirrorLock, VarType::Bool, true, false),
        property("FileName", ids::kFileName, VarType::Text),
        property("NoShotsLeft", ids::kNoShotsLeft, VarType::I2, true, false),
        property("ImageQuality", ids::kImageQuality, VarType::Text),
        property("ImageSize", ids::kImageSize, VarType::Text),
        property("ISO", ids::kISO, VarType::Text),
        property("ShootingMode", ids::kShootingMode, VarType::Text, true, false),
        property("SaveFocusImages", ids::kSaveFocusImages, VarType::Bool),
        property("FocusSavePath", ids::kFocusSavePath, VarType::Text),
        property("WaitingForDownload", ids::kWaitingForDownload, VarType::Bool),
        property("AllowedTv", ids::kAllowedTv, VarType::Text, true, false),
        method("Connect", ids::kConnect, VarType::I4),
        method("Disconnect", ids::kDisconnect, VarType::I4),
        method("End", ids::kEnd, VarType::I4),
        method("Release", ids::kRelease, VarType::I4),
        method("RequestBatteryLevel", ids::kRequestBatteryLevel, VarType::Empty),
        method("DevlopRaw", ids::kDevlopRaw, VarType::Text, {{"FileToDevelop", VarType::Text}}),
        property("PicturesToCome", ids::kPicturesToCome, VarType::I4, true, false),
        property("LastRelease", ids::kLastRelease, VarType::I4, true, false),
        property("PictureRelease", ids::kPictureRelease, VarType::I4, true, false),
        method("Reconnect", ids::kReconnect, VarType::I4),
        method("ReleaseNamed", ids::kReleaseNamed, VarType::I4,
               {{"FileName", VarType::Text}, {"SavePath", VarType::Text}}),
        property("ReleasesExposing", ids::kReleasesExposing, VarType::I4, true, false),
        property("PictureNote", ids::kPictureNote, VarType::Text, true, false),
    });
    return table;
}

inline const automation::MemberTable& publishedEvents() {
    using namespace automation;
    static const MemberTable table({
        event("OnComplete", ids::kOnComplete, {{"FileName", VarType::Text}}),
        event("OnConnected", ids::kOnConnected, {{"CamModel", VarType::Text}}),
        event("OnDisconnected", ids::kOnDisconnected),
        event("OnBatteryLevelChange", ids::kOnBatteryLevelChange,
              {{"BatteryLevel", VarType::Text}}),
        event("OnReadyForRelease", ids::kOnReadyForRelease, {{"ReadyState", VarType::Bool}}),
        event("OnStatusUpdate", ids::kOnStatusUpdate, {{"CamStatus", VarType::Text}}),
        event("OnBulbMode", ids::kOnBulbMode, {{"BulbMode", VarType::Bool}}),
        event("OnButtonClick", ids::kOnButtonClick, {{"Button", VarType::Text}}),
    });
    return table;
}

}  // namespace zelmora::vosquin
