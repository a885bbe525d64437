#include "platform/os/FileNames.h"

#include <gtest/gtest.h>

#include <QString>

using namespace zelmora::platform::filenames;

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

bool validUtf8(const std::string& s) {
    const QString decoded = QString::fromUtf8(s);
    return decoded.toUtf8() == QByteArray::fromStdString(s) &&
           !decoded.contains(QChar::ReplacementCharacter);
}

// A stem that fits is left as it is; one that does not is cut to the room its
// files leave it, in bytes, between whole characters, keeping the start of the
// object name and the frame's exposure, ISO and number at its end.
TEST(FileNames, AStemIsShortenedByItsBytesKeepingItsEnd) {
    const std::size_t room = kNameMax - kAddedToStem;
    struct Case {
        const char* what;
        std::string stem;
        std::string end;  // what the shortened stem ends with
    };
    const Case cases[] = {
        {"a long ASCII name with exposure and ISO", repeat("M", 260) + "-6s-800-2", "-6s-800-2"},
        {"three-byte characters", repeat("\xE6\x98\x9F", 80) + "-0.1s-1600-12", "-0.1s-1600-12"},
        {"two-byte characters, odd room", "x" + repeat("\xC3\xA9", 150) + "-30s-400-1",
         "-30s-400-1"},
        {"a name without ISO", repeat("N", 300) + "-7", "-7"},
        {"a hyphenated name", "NGC-" + repeat("7000-", 60) + "60s-800-3", "-60s-800-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fitted = fitStem(c.stem);
        EXPECT_LE(fitted.size(), room);
        EXPECT_GE(fitted.size() + 3, room) << "cut more than a character's bytes";
        EXPECT_TRUE(validUtf8(fitted));
        EXPECT_EQ(fitted.substr(fitted.size() - c.end.size()), c.end);
        EXPECT_EQ(fitted.substr(0, 1), c.stem.substr(0, 1));
    }
    const std::string fits = repeat("M", int(room) - 9) + "-6s-800-2";
    EXPECT_EQ(fitStem(fits), fits);
    EXPECT_EQ(fitStem("A-1"), "A-1");
    // No hyphen marks an end: the name's start is kept.
    EXPECT_EQ(fitStem(repeat("Q", 400)), repeat("Q", int(room)));
    // A file system with a smaller limit gives less room.
    EXPECT_EQ(fitStem(repeat("M", 100) + "-1", kAddedToStem + 10), repeat("M", 8) + "-1");
}

}  // namespace
