#pragma once

#include <unistd.h>
#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/os/PartialFiles.h"

// File names the file system can hold. A name is limited in bytes (UTF-8), not
// in characters: about eighty characters of a script that takes three bytes
// each fill it.
namespace zelmora::platform::filenames {

// The limit of the file systems the program meets.
inline constexpr std::size_t kNameMax = 255;

// The longest file name, in bytes, that the file system of `folder` takes.
inline std::size_t nameMax(const std::string& folder) {
    const long n = folder.empty() ? -1 : ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return n > 0 ? std::min<std::size_t>(std::size_t(n), 4096) : kNameMax;
}

// What a picture's file name adds to its frame's stem at most: "THM_" before
// it, the camera's image number (up to ten digits), "_99999" for a name already
// taken, the extension, and the mark of the temporary name it is written under
// first.
inline constexpr std::size_t kAddedToStem = 4 + 10 + 6 + 4 + partial::kPartialMark.size();

// The stem a frame's files can carry under `nameMax`: `stem` itself when it
// fits, else shortened. What a stem ends with says what the frame is (its
// exposure, ISO and number after the last three hyphens, or its number after
// the last one): that end is kept, and the name before it is cut, between
// whole characters.
inline std::string fitStem(const std::string& stem, std::size_t nameMax = kNameMax) {
    const std::size_t room = nameMax > kAddedToStem ? nameMax - kAddedToStem : 0;
    if (stem.size() <= room) return stem;
    // The end to keep starts at the third hyphen from the end (or the first).
    std::size_t tail = stem.size();
    for (int hyphens = 0; hyphens < 3;) {
        const std::size_t at = tail == 0 ? std::string::npos : stem.rfind('-', tail - 1);
        if (at == std::string::npos) break;
        tail = at;
        ++hyphens;
    }
    if (tail == stem.size()) tail = 0;  // no hyphen: nothing marks an end to keep
    const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    const std::string end = stem.substr(tail);
    if (end.size() <= room) {
        std::size_t keep = room - end.size();
        while (keep > 0 && continuation(stem[keep])) --keep;
        return stem.substr(0, keep) + end;
    }
    // Even the end is too long: its last bytes, from a whole character.
    std::size_t from = stem.size() - room;
    while (from < stem.size() && continuation(stem[from])) ++from;
    return stem.substr(from);
}

}  // namespace zelmora::platform::filenames
