#include "camera/FrameLedger.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "testing/TestEnv.h"

using namespace zelmora;
using camera::FrameLedger;

namespace {

// A cable press made while the camera said it was busy is told as not taken
// when the cable lets go, and counts as no frame on its way; should the
// camera have taken it all the same, its picture is still that frame's, after
// any frame that waits for one, until its time is up.
TEST(FrameLedger, APictureForAPressSaidIgnoredIsThatPresssOwn) {
    FrameLedger ledger;
    QStringList heard;
    const auto waiter = [&heard](const char* who) {
        return [&heard, who](const FrameDownload& d) {
            heard << QString::fromLatin1(who) + (d.notTaken ? " not taken" : " " + d.file);
        };
    };
    ledger.released(1, waiter("A"), 4000);
    ledger.cableOpened(waiter("B"), /*cameraBusy=*/true);
    EXPECT_EQ(ledger.onTheirWay(), 1) << "a press the camera ignored is not awaited";
    for (FrameLedger::Frame& f : ledger.cableClosed()) f.waiter(FrameDownload{{}, {}, true, {}});
    EXPECT_EQ(heard, QStringList{"B not taken"});
    EXPECT_EQ(ledger.onTheirWay(), 1);
    // A's picture is A's; the next cable frame the camera takes waits first.
    auto a = ledger.take(1);
    ASSERT_TRUE(a);
    a->waiter(FrameDownload{QStringLiteral("A-1.JPG"), {}, false, {}});
    ledger.cableOpened(waiter("C"), false);
    ledger.cableClosed();
    auto c = ledger.take(0);
    ASSERT_TRUE(c);
    c->waiter(FrameDownload{QStringLiteral("C-1.JPG"), {}, false, {}});
    // Nothing else waits: a body picture is the ignored press's after all.
    auto b = ledger.take(0);
    ASSERT_TRUE(b);
    b->waiter(FrameDownload{QStringLiteral("B-1.JPG"), {}, false, {}});
    EXPECT_EQ(heard, (QStringList{"B not taken", "A A-1.JPG", "C C-1.JPG", "B B-1.JPG"}));
    EXPECT_FALSE(ledger.take(0));
    // Its time up, an ignored press leaves without a word.
    ledger.cableOpened(waiter("D"), true);
    ledger.cableClosed();
    testenv::vclock().advance(FrameLedger::kMarginMs + 1);
    EXPECT_TRUE(ledger.giveUpOverdue().empty());
    EXPECT_FALSE(ledger.take(0));
}

}  // namespace
