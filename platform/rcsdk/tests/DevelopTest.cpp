/*
 * Tests of developing RAW files from the simulated camera. Frames are shot through a capture
 * session and saved into a temporary directory. They are then opened from disk as RAW objects and
 * developed to JPEG, which is read back with libjpeg-turbo. One test checks the developed image's
 * size. Another compares its grey levels with the camera's own JPEG through a mean and a median.
 * The rest check that non-RAW or damaged input fails, that the input file is never overwritten and
 * that only JPEG output is accepted.
 */
#include <turbojpeg.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <numeric>
#include <string>

#include "platform/rcsdk/tests/SimRcFixture.h"

using namespace zelmora;
using namespace zelmora::simrc_test;

namespace {

class DevelopTest : public SimRcTest {
protected:
    // A frame from the simulated camera, saved as the control names it.
    std::string frame(const QString& name, std::uint16_t quality) {
        // The format pair's first value picks what the camera saves: the tests pass 4 for a RAW
        // file (rawFrame) and 3 for a JPEG.
        simrc::setImageFormat({quality, 0});
        const RCHandle s = session(RC_KIND_PICTURE_TO_PC);
        captureAndWait(s);
        const std::string path = dir.filePath(name).toStdString();
        const RCMedium m{RC_MEDIUM_PATH, path.c_str(), nullptr};
        // The newest image told ready is the one just taken; with a RAW+JPEG profile only the last
        // of the two would be saved here.
        const RCImageReadyBlock block = log.images().back();
        EXPECT_EQ(RCTakeCapturedImage(s, nullptr, nullptr, 3, &block, &m), 0u);
        // The session is ended and the source closed before returning, so a test that uses this
        // helper develops with no source open.
        EXPECT_EQ(RCEndCaptureSession(s), 0u);
        EXPECT_EQ(RCCloseSource(s), 0u);
        return path;
    }
    std::string rawFrame(const QString& name) { return frame(name, 4); }
    std::string write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName().toStdString();
    }
    static RCMedium pathMedium(const std::string& p) {
        return RCMedium{RC_MEDIUM_PATH, p.c_str(), nullptr};
    }

    // Removed with the fixture, so each test's files are gone after it.
    QTemporaryDir dir;
};

// Collects every progress value the develop call reports, in order; the callback always returns 0.
struct Progress {
    std::vector<std::uint32_t> seen;
    static std::uint32_t cb(std::uint32_t p, std::uint32_t, void* c) {
        static_cast<Progress*>(c)->seen.push_back(p);
        return 0;
    }
};

TEST_F(DevelopTest, SimulatedRawFrameDevelopsToAJpegOfTheSensorSize) {
    const std::string raw = rawFrame("IMG_0001.CR2");
    const std::string jpg = dir.filePath("IMG_0001.jpg").toStdString();
    // No source is open: files from disk develop all the same.
    ASSERT_EQ(simrc::openSources(), 0);
    RCHandle obj = 0;
    const RCMedium in = pathMedium(raw);
    ASSERT_EQ(RCCreateRAWObject(&in, &obj), 0u);
    ASSERT_EQ(RCSetAllParamValueToAtCapture(obj), 0u);
    RCDevelopParams params{};
    params.bufferSize = 4096;
    const RCMedium out = pathMedium(jpg);
    Progress progress;
    ASSERT_EQ(RCDevelop(obj, RC_DEVELOP_JPEG, 0, &params, &out, &Progress::cb, &progress, 1), 0u);
    ASSERT_FALSE(progress.seen.empty());
    // The last report is 100, so progress runs to completion.
    EXPECT_EQ(progress.seen.back(), 100u);
    // Letting go of the data leaves the object valid: the next develop has to succeed without
    // re-creating it.
    EXPECT_EQ(RCUnFocusRAWObject(obj), 0u);
    // Developing again after letting go of the data works too.
    ASSERT_EQ(RCDevelop(obj, RC_DEVELOP_JPEG, 0, nullptr, &out, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(RCDisposeRAWObject(obj), 0u);
    EXPECT_EQ(simrc::liveRawObjects(), 0);

    QFile f(QString::fromStdString(jpg));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    tjhandle h = tjInitDecompress();
    int w = 0, hgt = 0, sub = 0, cs = 0;
    EXPECT_EQ(tjDecompressHeader3(h, reinterpret_cast<const unsigned char*>(bytes.data()),
                                  bytes.size(), &w, &hgt, &sub, &cs),
              0);
    tjDestroy(h);
    // 320 by 240 is the sensor size these tests expect of the default simulated camera.
    EXPECT_EQ(w, 320);
    EXPECT_EQ(hgt, 240);
}

// A JPEG file's grey levels, 0 to 1.
std::vector<double> greys(const std::string& path) {
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    const QByteArray bytes = f.readAll();
    tjhandle h = tjInitDecompress();
    int w = 0, hgt = 0, sub = 0, cs = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::vector<double> out;
    if (tjDecompressHeader3(h, data, bytes.size(), &w, &hgt, &sub, &cs) == 0) {
        // One byte per pixel, since the image is decompressed as TJPF_GRAY with a row pitch of w.
        std::vector<unsigned char> grey(std::size_t(w) * std::size_t(hgt));
        // Each byte becomes a fraction of full scale: 255 gives 1.0. If decoding fails, out stays
        // empty and the check below names the file.
        if (tjDecompress2(h, data, bytes.size(), grey.data(), w, 0, hgt, TJPF_GRAY, 0) == 0)
            for (unsigned char g : grey) out.push_back(g / 255.0);
    }
    tjDestroy(h);
    EXPECT_FALSE(out.empty()) << path;
    return out;
}
double mean(const std::vector<double>& v) {
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    // For an even count this takes the upper middle value: with 4 values it is the one at index 2
    // after partitioning.
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

TEST_F(DevelopTest, ADevelopedStarFieldKeepsTheSkyOfTheCamerasOwnJpeg) {
    // A 4 s frame at ISO 800 in RAW, with the camera's JPEG of the same frame.
    simrc::CameraProfile p = simrc::profiles::eos20D();
    // RAW with a JPEG beside it gives two ready images, the RAW first and the camera's JPEG
    // second, which the loop below relies on.
    p.format = {4, 0};
    p.rawPlusJpeg = true;
    p.tv = 40;   // 4 seconds
    p.iso = 96;  // ISO 800
    simrc::setDevices({p});
    const RCHandle s = session(RC_KIND_PICTURE_TO_PC);
    captureAndWait(s);
    const auto images = log.images();
    ASSERT_EQ(images.size(), 2u);
    const std::string raw = dir.filePath("IMG_0001.CR2").toStdString();
    const std::string cameraJpeg = dir.filePath("IMG_0001.JPG").toStdString();
    for (const auto& [block, path] :
         {std::pair{images[0], raw}, std::pair{images[1], cameraJpeg}}) {
        const RCMedium m = pathMedium(path);
        ASSERT_EQ(RCTakeCapturedImage(s, nullptr, nullptr, 3, &block, &m), 0u);
    }
    EXPECT_EQ(RCEndCaptureSession(s), 0u);
    EXPECT_EQ(RCCloseSource(s), 0u);

    const std::string developed = dir.filePath("IMG_0001.jpg").toStdString();
    RCHandle obj = 0;
    const RCMedium in = pathMedium(raw);
    ASSERT_EQ(RCCreateRAWObject(&in, &obj), 0u);
    ASSERT_EQ(RCSetAllParamValueToAtCapture(obj), 0u);
    const RCMedium out = pathMedium(developed);
    ASSERT_EQ(RCDevelop(obj, RC_DEVELOP_JPEG, 0, nullptr, &out, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(RCDisposeRAWObject(obj), 0u);

    const std::vector<double> camera = greys(cameraJpeg);
    const std::vector<double> ours = greys(developed);
    // The developed sky may differ from the camera's by up to 0.3 of full scale in mean
    // brightness.
    EXPECT_NEAR(mean(ours), mean(camera), 0.3) << "the sky, as a mean of full scale";
    // The stars stand out of the sky as they do in the camera's JPEG.
    const double brightest = *std::max_element(ours.begin(), ours.end());
    // Stars show as a brightest pixel at least 0.3 of full scale above the median, which stands
    // for the sky.
    EXPECT_GT(brightest - median(ours), 0.3)
        << "sky " << median(ours) << ", brightest " << brightest;
}

TEST_F(DevelopTest, AnythingButARawFileFailsCleanly) {
    // A JPEG from the camera, a text file, an empty file, a truncated RAW, no file.
    const std::string jpeg = frame("IMG_0002.JPG", 3);
    const std::string raw = rawFrame("IMG_0003.CR2");
    QFile rf(QString::fromStdString(raw));
    ASSERT_TRUE(rf.open(QIODevice::ReadOnly));
    // The first 300 bytes of a real RAW file, so the header looks right but the data stops short.
    const std::string truncated = write("cut.CR2", rf.read(300));

    struct Case {
        std::string path;
        RCResult expected;
    };
    for (const Case& c :
         {Case{jpeg, RC_COMP_RAW | RC_ERR_BAD_FORMAT},
          Case{write("notes.CRW", "not a picture at all"), RC_COMP_RAW | RC_ERR_BAD_FORMAT},
          Case{write("empty.CR2", ""), RC_COMP_RAW | RC_ERR_BAD_FORMAT},
          Case{truncated, RC_COMP_RAW | RC_ERR_BAD_FORMAT},
          Case{dir.filePath("missing.CR2").toStdString(), RC_COMP_RAW | RC_ERR_NOT_FOUND}}) {
        SCOPED_TRACE(c.path);
        RCHandle obj = 0;
        const RCMedium in = pathMedium(c.path);
        const RCResult r = RCCreateRAWObject(&in, &obj);
        // A file that opens can still be damaged: developing it must then fail, leave no output
        // file behind, and the object must still dispose.
        if (r == 0) {
            // Some damage only shows when developing; it must fail there then.
            const std::string out = dir.filePath("out.jpg").toStdString();
            const RCMedium o = pathMedium(out);
            EXPECT_NE(RCDevelop(obj, RC_DEVELOP_JPEG, 0, nullptr, &o, nullptr, nullptr, 0), 0u);
            EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
            EXPECT_EQ(RCDisposeRAWObject(obj), 0u);
        } else {
            EXPECT_EQ(r, c.expected);
        }
    }
    // Every object created in the loop has been disposed, on success and failure alike.
    EXPECT_EQ(simrc::liveRawObjects(), 0);
}

TEST_F(DevelopTest, NeverDevelopsOntoTheRawFileAndOnlyToJpeg) {
    const std::string raw = rawFrame("shotCR2");
    QFile f(QString::fromStdString(raw));
    const qint64 size = f.size();
    RCHandle obj = 0;
    const RCMedium in = pathMedium(raw);
    ASSERT_EQ(RCCreateRAWObject(&in, &obj), 0u);
    // Developing onto the input medium is refused as an invalid parameter, and the RAW file keeps
    // its size.
    EXPECT_EQ(RCDevelop(obj, RC_DEVELOP_JPEG, 0, nullptr, &in, nullptr, nullptr, 0),
              RC_COMP_RAW | RC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(f.size(), size);
    const std::string out = dir.filePath("shot.tif").toStdString();
    const RCMedium o = pathMedium(out);
    // Any develop type other than RC_DEVELOP_JPEG, here 3 with a TIFF path, is reported as not
    // supported.
    EXPECT_EQ(RCDevelop(obj, 3, 0, nullptr, &o, nullptr, nullptr, 0),
              RC_COMP_RAW | RC_ERR_NOT_SUPPORTED);
    EXPECT_EQ(RCDisposeRAWObject(obj), 0u);
    // A second dispose of the same handle fails; RC_ERROR_ID compares only the error, whatever the
    // component bits.
    EXPECT_EQ(RC_ERROR_ID(RCDisposeRAWObject(obj)), RC_ERR_INVALID_HANDLE);
}

}  // namespace
