// The control's parts without a camera: texts, lists, file names, the file stream
// the library writes through, and the image-ready queue.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <thread>

#include "vosquin/CReleaseQueue.h"
#include "vosquin/CameraTexts.h"
#include "vosquin/ComboModel.h"
#include "vosquin/FileStream.h"
#include "vosquin/ImageNaming.h"

namespace zelmora::vosquin {
namespace {

// The expected strings are kept byte for byte as the host matches them, trailing semicolons and
// differing spellings included; the list text and the property text of one code may differ, as
// with 101 giving "Manual" and "Manual2", so neither function may be written in terms of the
// other.
TEST(VosquinCameraTextsTest, QuirkyEntriesAreKeptAsTheHostExpectsThem) {
    using namespace texts;
    struct Case {
        std::string got, want;
    };
    // Every got string is computed when the table is built, so all the text functions run before
    // the first comparison.
    const Case cases[] = {
        {isoText(0), "AUTO"},
        {isoText(0xFFFF), "(Invalid)"},
        {isoText(73), "(Error)"},
        {isoText(99), "1000"},
        {tvText(48), "2"},
        {tvText(56), "1"},
        {tvText(52), "1.5''"},
        {tvText(51), "1''6"},
        {tvText(16), "30''"},
        {tvText(4), "Bulb"},
        {tvText(0xFFFF), "No Lense"},
        {tvText(5), "(Error);"},
        {avText(0), "No Lens"},
        {avText(37), "3.5(1/3);"},
        {avText(67), "13(1/3);"},
        {avText(0xFFFF), "(Error);"},
        {modeListText(101), "Manual"},
        {modePropertyText(101), "Manual2"},
        {modeListText(5), "A_DEP"},
        {modePropertyText(5), "A Dep"},
        {modeListText(107), "Sepia"},
        {modePropertyText(107), "Mode Sepia"},
        {modeListText(0xFFFF), "(Invalid)"},
        {modeListText(109), "(Error)"},
        {modePropertyText(109), "Spot"},
        {modePropertyText(0xFFFF), "Invalid"},
        {qualityListText(4) + sizeListText(0), "Raw\\Large"},
        {qualityListText(9), "Error"},
        {qualityPropertyText(9), "Unknown"},
        {qualityPropertyText(0x0103), "Fine"},  // the property reads the low 8 bits
        {sizeListText(0xFFFF), "\\Unknown"},
        {sizeListText(3), "\\Error"},
        {sizePropertyText(0xFFFF), "Unknown"},
        {sizePropertyText(6), "Medium2"},
        {batteryText(0x12), "Empty"},
        {batteryText(3), "Low"},
        {batteryText(4), "Weak"},
        {batteryText(6), "Good"},
        {batteryText(5), "unknown"},
        {hex8(0x2000F0), "0x002000F0"},
        {errorText(0x00200080), "Error:2097280"},
        {errorText(0xFFFFFFFF), "Error:-1"},
    };
    // EXPECT rather than ASSERT, so every mismatching row is reported; the printed pair of strings
    // identifies the row.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Both searches ignore case and start at entry 1, wrap to entry 0 last, and give -1 when nothing
// matches; "1/60" is found only after the wrap.
TEST(VosquinComboModelTest, SearchesStartAtTheSecondEntryAndWrapToTheFirst) {
    ComboModel only0;
    for (const char* t : {"1/60", "1/125", "1/250"}) only0.add({t, 0, 0});
    EXPECT_EQ(only0.findExact("1/60"), 0);
    EXPECT_EQ(only0.findExact("1/500"), -1);

    ComboModel twice;
    for (const char* t : {"Bulb", "30''", "BULB"}) twice.add({t, 0, 0});
    EXPECT_EQ(twice.findExact("bulb"), 2);  // entries 0 and 2 match: the search meets 2 first

    // A sorted model orders its entries by text: Fine\Large, Fine\Small, Normal\Large, Raw\Large
    // at indices 0 to 3.
    ComboModel quality(true);
    for (const char* t : {"Raw\\Large", "Fine\\Small", "Fine\\Large", "Normal\\Large"})
        quality.add({t, 0, 0});
    EXPECT_EQ(quality.at(0).text, "Fine\\Large");
    EXPECT_EQ(quality.findPrefix("fine"), 1);  // "Fine\Small" comes before the wrap
    EXPECT_EQ(quality.findPrefix("Raw"), 3);
    // Entry 1 "Fine\Small" does not begin with "Fine\Large", nor do 2 and 3, so only the wrap to
    // entry 0 finds it.
    EXPECT_EQ(quality.findPrefix("Fine\\Large"), 0);
}

// The sort compares text, not numbers: "1000" comes before "125", and digits before letters.
TEST(VosquinComboModelTest, SortedListsOrderAsTextAndKeepTheSelectedEntry) {
    ComboModel iso(true);
    iso.add({"400", 88, 0});
    // The selection follows the entry, not its index: "400" starts at index 0 and ends at index 3
    // after the four adds.
    iso.select(0);
    for (const auto& [t, c] : {std::pair{"100", 72}, {"1000", 99}, {"125", 75}, {"AUTO", 0}})
        iso.add({t, std::uint16_t(c), 0});
    std::vector<std::string> order;
    for (const ComboEntry& e : iso.entries()) order.push_back(e.text);
    EXPECT_EQ(order, (std::vector<std::string>{"100", "1000", "125", "400", "AUTO"}));
    EXPECT_EQ(iso.selectedText(), "400");
}

// In each row the focus mode and keep flag pick the folder and name, format and model pick the
// extension, and the number is padded to at least four digits.
TEST(VosquinImageNamingTest, EveryCaseOfTheNamingTable) {
    struct Case {
        const char* what;
        bool focus, keep;
        std::uint32_t kind;
        std::uint8_t format;
        const char* model;
        std::uint32_t number;
        const char* path;
        const char* logLine;
    };
    // Kept focus frames go under the record folder with the number in front; an unkept one always
    // takes the fixed name "Focus.jpg" in the focus folder, whatever the format. RAW gives CR2 or
    // CRW by model and a log line saying which; an unlisted format gives DAT; 12345 keeps all five
    // digits.
    const Case cases[] = {
        {"focus, keep", true, true, 32, 1, "EOS 20D", 12, "/rec/FocusImages/0012Focus.jpg", ""},
        {"focus, no keep", true, false, 32, 1, "EOS 20D", 12, "/focus/FocusImages/Focus.jpg", ""},
        {"focus ignores RAW", true, false, 32, 2, "EOS 20D", 3, "/focus/FocusImages/Focus.jpg", ""},
        {"thumbnail", false, false, 16, 1, "EOS 20D", 7, "/rec/THM_M31-0007.JPG", ""},
        {"picture", false, false, 32, 1, "EOS 20D", 7, "/rec/M31-0007.JPG", ""},
        {"RAW 20D", false, false, 32, 2, "EOS 20D", 7, "/rec/M31-0007.CR2",
         "Setting RAW type to CR2"},
        {"RAW 10D", false, false, 32, 2, "EOS 10D", 7, "/rec/M31-0007.CRW",
         "Setting RAW type to CRW"},
        {"RAW 300D", false, false, 32, 2, "EOS 300D DIGITAL", 7, "/rec/M31-0007.CRW",
         "Setting RAW type to CRW"},
        {"RAW Rebel", false, false, 32, 2, "EOS DIGITAL REBEL", 7, "/rec/M31-0007.CRW",
         "Setting RAW type to CRW"},
        {"RAW D60", false, false, 32, 2, "EOS D60", 7, "/rec/M31-0007.CRW",
         "Setting RAW type to CRW"},
        {"RAW 350D", false, false, 32, 2, "EOS 350D DIGITAL", 7, "/rec/M31-0007.CR2",
         "Setting RAW type to CR2"},
        {"second picture", false, false, 80, 1, "EOS 20D", 7, "/rec/M31-0007.JPG", ""},
        {"other kind, JPEG", false, false, 48, 1, "EOS 20D", 7, "/rec/M31-0007.JPG", ""},
        {"other kind, data", false, false, 48, 9, "EOS 20D", 7, "/rec/M31-0007.DAT", ""},
        {"five digits", false, false, 32, 1, "EOS 20D", 12345, "/rec/M31-12345.JPG", ""},
    };
    for (const Case& c : cases) {
        NamingRequest r;
        r.focusMode = c.focus;
        r.keepFocusImages = c.keep;
        r.recordFolder = "/rec/";
        r.focusFolder = "/focus";  // the separator is added when missing
        r.stem = "M31-";
        r.model = c.model;
        r.number = c.number;
        r.kind = c.kind;
        r.format = c.format;
        // A fresh request is filled each iteration, so no field carries over from the row before.
        const NamedImage n = nameDownload(r);
        EXPECT_EQ(n.path, c.path) << c.what;
        EXPECT_EQ(n.logLine, c.logLine) << c.what;
    }
}

// Percent signs in the folder and stem must pass through as plain characters, and the path of over
// 300 characters must come back whole.
TEST(VosquinImageNamingTest, StemsAndFoldersAreTakenLiterallyAndNeverTruncated) {
    NamingRequest r;
    r.recordFolder = "/data/%s%n 100%/" + std::string(300, 'x');
    r.stem = "%d%s-";
    r.number = 1;
    r.kind = 32;
    r.format = 1;
    const NamedImage n = nameDownload(r);
    // The folder lacks a final separator, so the path gains one while n.folder is returned exactly
    // as given.
    EXPECT_EQ(n.path, r.recordFolder + "/%d%s-0001.JPG");
    EXPECT_EQ(n.folder, r.recordFolder);
}

// Only the extension of the last path component counts, matched without regard to case and always
// replaced by lowercase ".jpg"; any other name gives "", which callers take as refusal.
TEST(VosquinImageNamingTest, DevelopedNameReplacesOnlyTheFinalRawExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"IMG_0001.CR2", "IMG_0001.jpg"},
        {"img.crw", "img.jpg"},
        {"/a.CRW/b.cr2", "/a.CRW/b.jpg"},  // a folder named like a RAW file stays
        {"/d/shot.Cr2", "/d/shot.jpg"},
        {"/d/shotCR2", ""},  // no extension: refused, the RAW file is safe
        {"/d.CR2/shot", ""},
        {"/d/shot.jpg", ""},
        {"", ""},
    };
    for (const auto& [raw, jpeg] : cases) EXPECT_EQ(developedName(raw), jpeg) << raw;
}

// An empty folder stays empty rather than becoming "/", and a trailing backslash is turned into a
// slash instead of having one added.
TEST(VosquinImageNamingTest, FolderSeparators) {
    EXPECT_EQ(withSeparator(""), "");
    EXPECT_EQ(withSeparator("/data"), "/data/");
    EXPECT_EQ(withSeparator("/data/"), "/data/");
    EXPECT_EQ(withSeparator("/data\\"), "/data/");
}

// One FileStream is opened and closed several times through its table of function pointers, each
// taking the table's context first; a nonzero status means failure.
TEST(VosquinFileStreamTest, StatusesOfTheSixOperations) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("image.bin").toStdString();
    {
        FileStream s(path);
        const RCStream& t = s.table();
        // Mode 1 reads and needs an existing file; the file has not been written yet, so the open
        // fails.
        EXPECT_EQ(t.open(t.context, 1), FileStream::kOpenFailed);  // reading a missing file
        EXPECT_EQ(t.open(t.context, 0), FileStream::kBadArgument);
        EXPECT_EQ(t.open(t.context, 8), FileStream::kBadArgument);  // neither low bit
        ASSERT_EQ(t.open(t.context, 2), 0u);                        // write, create
        // A second open on an open stream is refused without closing the first.
        EXPECT_EQ(t.open(t.context, 2), FileStream::kAlreadyOpen);
        std::uint32_t n = 5;
        EXPECT_EQ(t.write(t.context, "hello", &n), 0u);
        EXPECT_EQ(n, 5u);
        n = 4;
        char buf[8] = {};
        EXPECT_EQ(t.read(t.context, buf, &n), FileStream::kReadFailed);  // write only
        std::int64_t at = -1;
        EXPECT_EQ(t.tell(t.context, &at), 0u);
        EXPECT_EQ(at, 5);
        // The second argument chooses the origin: 4 is rejected, 1 with offset 1 gives position 1,
        // and 3 with offset 0 gives the end, 5 on the five-byte file.
        EXPECT_EQ(t.seek(t.context, 4, 0, &at), FileStream::kBadArgument);
        EXPECT_EQ(t.seek(t.context, 1, 1, &at), 0u);
        EXPECT_EQ(at, 1);
        EXPECT_EQ(t.close(t.context), 0u);
        // A close with nothing open reports kCloseFailed.
        EXPECT_EQ(t.close(t.context), FileStream::kCloseFailed);
        // A null context is reported as kNoContext before any other check.
        EXPECT_EQ(t.tell(nullptr, &at), FileStream::kNoContext);
        // With nothing open, tell fails and still writes 0 through its out pointer.
        EXPECT_EQ(t.tell(t.context, &at), FileStream::kSeekFailed);
        EXPECT_EQ(at, 0);
        EXPECT_EQ(t.seek(t.context, 1, 0, &at), FileStream::kSeekFailed);

        ASSERT_EQ(t.open(t.context, 1), 0u);  // read an existing file
        n = 8;
        EXPECT_EQ(t.read(t.context, buf, &n), 0u);
        EXPECT_EQ(n, 5u);  // a short count at the end
        EXPECT_EQ(std::string(buf, 5), "hello");
        n = 1;
        EXPECT_EQ(t.write(t.context, "x", &n), FileStream::kWriteFailed);  // read only
        EXPECT_EQ(t.close(t.context), 0u);

        ASSERT_EQ(t.open(t.context, 4), 0u);  // read and write, keeps the contents
        EXPECT_EQ(t.seek(t.context, 3, 0, &at), 0u);
        EXPECT_EQ(at, 5);
        EXPECT_EQ(t.close(t.context), 0u);
        // Mode 3 truncates, so the end is at 0, while mode 4 above kept the five bytes.
        ASSERT_EQ(t.open(t.context, 3), 0u);  // read and write, truncates
        EXPECT_EQ(t.seek(t.context, 3, 0, &at), 0u);
        EXPECT_EQ(at, 0);
        EXPECT_EQ(t.close(t.context), 0u);
    }
    // Missing parent folders are not created; the open fails.
    FileStream nowhere(dir.filePath("no/such/folder/x.jpg").toStdString());
    EXPECT_EQ(nowhere.table().open(nowhere.table().context, 2), FileStream::kOpenFailed);
}

// Each record takes the save folder standing when it is pushed; until one is set, the folder
// passed to the push is used, and a set folder gains a slash, its trailing backslash included.
TEST(VosquinReleaseQueueTest, RecordsKeepTheFolderOfTheirMoment) {
    CReleaseQueue q;
    RCImageReadyBlock b{};
    q.pushImageReady(b, 7, "/program/");  // no save folder yet: the program's
    q.setSaveFolder("/night/one");
    b.number = 2;
    q.pushImageReady(b, 7, "/program/");
    q.setSaveFolder("/night/two\\");
    b.number = 3;
    q.pushImageReady(b, 7, "/program/");
    ReleaseRecord r;
    std::vector<std::string> folders;
    while (q.Pop(r)) folders.push_back(r.folder);
    EXPECT_EQ(folders, (std::vector<std::string>{"/program/", "/night/one/", "/night/two/"}));
    EXPECT_TRUE(q.empty());
}

// A release's pictures take the stem and folder it was fired with: those that
// stood, or those it was named with alone, which leave the standing ones for
// every other frame (the shutter cable's, reported later). The camera is busy
// with a release until it reports it.
TEST(VosquinReleaseQueueTest, AReleaseKeepsTheNameAndFolderItWasFiredWith) {
    // ownReleaseFiring records the standing stem and folder, or the given Naming, for each own
    // release; each releaseReported counts one exposing release down, and a report beyond the own
    // ones belongs to the body, with release 0 and the naming standing at report time.
    CReleaseQueue q;
    q.setStem("B-6s-800-2");
    q.setSaveFolder("/lights");
    // The folder change after firing must not touch this release, which keeps "/lights".
    const int run = q.ownReleaseFiring();
    q.setSaveFolder("/elsewhere");
    const CReleaseQueue::Naming byHand{"H-4s-800-1", "/byhand"};
    // Naming given for one release leaves the standing stem and folder as they were.
    const int own = q.ownReleaseFiring(&byHand);
    EXPECT_EQ(q.ownReleasesExposing(), 2);
    q.releaseReported(1);
    q.releaseReported(1);
    EXPECT_EQ(q.ownReleasesExposing(), 0);
    q.releaseReported(1);  // the camera body's: the standing name and folder
    RCImageReadyBlock b{};
    for (int i = 0; i < 3; ++i) q.pushImageReady(b, 7, "/program/");
    ReleaseRecord r;
    std::vector<std::string> landed;
    std::vector<int> releases;
    while (q.Pop(r)) {
        landed.push_back(r.folder + r.stem);
        releases.push_back(r.release);
    }
    EXPECT_EQ(landed, (std::vector<std::string>{"/lights/B-6s-800-2", "/byhand/H-4s-800-1",
                                                "/elsewhere/B-6s-800-2"}));
    EXPECT_EQ(releases, (std::vector<int>{run, own, 0}));
    // The hand-given stem never became the standing one.
    EXPECT_EQ(q.stem(), "B-6s-800-2");
}

// The library thread pushes while the GUI thread pops and changes the folder.
TEST(VosquinReleaseQueueTest, PushFromAnotherThreadWhilePopping) {
    // Pop returns false while the queue is empty, so the loop spins until the library thread has
    // pushed; records must come out in push order.
    CReleaseQueue q;
    constexpr std::uint32_t kCount = 20000;
    std::thread library([&] {
        RCImageReadyBlock b{};
        for (std::uint32_t i = 0; i < kCount; ++i) {
            b.number = i;
            q.pushImageReady(b, 1, "/p/");
        }
    });
    std::uint32_t next = 0;
    ReleaseRecord r;
    while (next < kCount) {
        // The folder is changed before every pop attempt, racing the pushes; the first pushes may
        // come before any folder is set, which is why "/p/" is also accepted.
        q.setSaveFolder(next % 2 ? "/a" : "/b");
        if (!q.Pop(r)) continue;
        const std::uint32_t number = r.block.number;
        ASSERT_EQ(number, next);
        ASSERT_TRUE(r.folder == "/a/" || r.folder == "/b/" || r.folder == "/p/") << r.folder;
        ++next;
    }
    // After the join every push has finished, so an empty queue shows that each record was popped
    // exactly once.
    library.join();
    EXPECT_TRUE(q.empty());
}

}  // namespace
}  // namespace zelmora::vosquin
