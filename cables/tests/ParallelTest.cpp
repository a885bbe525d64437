/*
 * Tests the parallel-port helpers, port-type detection, the stored port settings and the
 * DSLRControl shutter press and release against a simulated bus. Each test adds ports to bus,
 * clears rec and then compares the reads and writes rec lists against exact expectations.
 * newTrace() returns the trace lines logged since its last call, so a bare call first drops the
 * earlier lines. ParallelPressTest runs on SppCableTest, whose duringPump hook and pumps counter
 * let a test act inside, and count, the message passes made during a press.
 */
#include "cables/DSLRControl.h"
#include "cables/PPUtils.h"
#include "cables/PPortControl.h"
#include "cables/tests/CableFixture.h"
#include "shell/Globals.h"

using namespace zelmora;
using namespace zelmora::cables;
using namespace zelmora::cables::test;
using Kind = ports::SimParallelBus::Kind;

namespace {

class ParallelTest : public CableTest {};

TEST_F(ParallelTest, RegisterAndBitHelpers) {
    bus->addPort(0x378, Kind::ECP, 0);
    // 0x77A is 0x378 + 0x402. The mode is read from the top three bits: 0x35 >> 5 = 1 (PS/2) and
    // 0x75 >> 5 = 3 (ECP).
    bus->out(0x77A, 0x35);
    EXPECT_EQ(PPUtils::ReadEcpMode(0x378), 1);
    EXPECT_EQ(PPUtils::EcpModeName(1), "PS/2");
    EXPECT_EQ(cableSetup().EcrAddress, 0x77A);
    bus->out(0x77A, 0x75);
    EXPECT_EQ(PPUtils::ReadEcpMode(0x378), 3);
    EXPECT_EQ(PPUtils::EcpModeName(3), "ECP");
    // Mode 5 has no name, and 9 is past the three-bit range; both give an empty string.
    EXPECT_EQ(PPUtils::EcpModeName(5), "");
    EXPECT_EQ(PPUtils::EcpModeName(9), "");

    rec->clear();
    PPUtils::WriteControlPort(0x378, 0x0F);
    // The control register is written as 0x0F XOR 0x0B = 0x04, and ReadControlPort undoes the XOR,
    // so the caller reads back 0x0F.
    EXPECT_EQ(rec->accesses(), (std::vector<Access>{wr(0x37A, 0x04)}));
    EXPECT_EQ(PPUtils::ReadControlPort(0x378), 0x0F);

    std::int32_t v = 0x81;
    // 0x81 with bit 3 flipped is 0x89; a second flip restores 0x81.
    PPUtils::ToggleBit(v, 3);
    EXPECT_EQ(v, 0x89);
    PPUtils::ToggleBit(v, 3);
    EXPECT_EQ(v, 0x81);
    newTrace();
    // Bit 2 of 0x05 (binary 101) is 1; the call returns it and logs one line.
    EXPECT_EQ(PPUtils::LogBitState(0x05, 2), 1);
    EXPECT_EQ(newTrace(), QStringList{"Parallel Port State Bit2:1"});
}

TEST_F(ParallelTest, ClearEppTimeoutReturnsTheBitAsItWasAndPulsesTheStatusRegister) {
    bus->addPort(0x378, Kind::EPP);
    bus->setEppTimeout(0x378, true);
    rec->clear();
    // The timeout bit is returned as it was before clearing, and the status register gets 1 then
    // 0. The second call finds it already cleared and returns 0.
    EXPECT_EQ(PPUtils::ClearEppTimeout(0x378), 1);
    EXPECT_EQ(rec->writes(), (std::vector<Access>{wr(0x379, 1), wr(0x379, 0)}));
    EXPECT_EQ(PPUtils::ClearEppTimeout(0x378), 0);
}

TEST_F(ParallelTest, SetEcpModeKeepsTheLowBitsAndNeverWritesWithoutAPort) {
    bus->addPort(0x378, Kind::ECP, 0);
    CableSetup& c = cableSetup();
    c.PortTable[0] = {0x378, "ECP", "SPP", 0, true};
    c.selectPort(0);
    bus->out(0x77A, 0x15);
    // Only the top three bits change: (3 << 5) | (0x15 & 0x1F) = 0x60 | 0x15 = 0x75. The entry's
    // mode name follows.
    PPortControl::SetEcpMode(3);
    EXPECT_EQ(bus->ecr(0x378), 0x75);
    EXPECT_EQ(c.PortTable[0].EcpModeName, "ECP");
    PPortControl::SetEcpMode(6);
    EXPECT_EQ(bus->ecr(0x378) >> 5, 6);

    // An empty entry has base 0, so SetEcpMode must return without touching the bus.
    c.PortTable[1] = {};
    c.selectPort(1);  // base 0
    rec->clear();
    PPortControl::SetEcpMode(3);
    EXPECT_TRUE(rec->accesses().empty());
}

// Detection over every kind of port at every standard base, and on a card above 0x7FFF.
TEST_F(ParallelTest, DetectionFindsEachKindAndLeavesTheDataLinesAsFound) {
    // One row per simulated port kind and ECP mode. The first row adds no port at all.
    struct Case {
        const char* what;
        bool present;
        Kind kind;
        int ecpMode;
        const char* expected;  // "" = nothing
    };
    const std::vector<Case> kinds = {
        {"no port", false, Kind::SPP, 0, ""},      {"SPP", true, Kind::SPP, 0, "SPP"},
        {"PS/2", true, Kind::PS2, 0, "PS/2"},      {"EPP", true, Kind::EPP, 0, "EPP"},
        {"ECP mode 0", true, Kind::ECP, 0, "ECP"}, {"ECP mode 1", true, Kind::ECP, 1, "ECP"},
        {"ECP mode 3", true, Kind::ECP, 3, "ECP"},
    };
    CableSetup& c = cableSetup();
    for (std::uint16_t base : {std::uint16_t(0x378), std::uint16_t(0x278), std::uint16_t(0x3BC),
                               std::uint16_t(0xD010)}) {
        for (const Case& k : kinds) {
            SCOPED_TRACE(std::string(k.what) + " at " + std::to_string(base));
            bus->clear();
            if (k.present) bus->addPort(base, k.kind, k.ecpMode);
            // This byte lets the test check that detection leaves the data latch as it found it.
            if (k.present) bus->out(base, 0x42);  // what the lines held before
            const std::uint8_t ecrBefore = bus->ecr(base);
            // Each run starts from a disabled entry with no type, so Type, Enabled and Address
            // come from detection alone.
            c.PortTable[1] = {base, "", "", 0, false};
            const bool found = PPortControl::DetectPortType(1);
            std::string expected = k.expected;
            if (base == 0x3BC && expected == "EPP") expected = "PS/2";  // EPP is never tried there
            EXPECT_EQ(found, !expected.empty());
            EXPECT_EQ(c.PortTable[1].Type.toStdString(), expected);
            EXPECT_EQ(c.PortTable[1].Enabled, found);
            // On failure detection zeroes the entry's Address as well as disabling it.
            EXPECT_EQ(c.PortTable[1].Address, found ? base : 0);
            if (!k.present) continue;
            EXPECT_EQ(bus->dataLatch(base), 0x42);
            if (k.kind == Kind::ECP) {
                EXPECT_EQ(c.PortTable[1].EcpMode, k.ecpMode);
                EXPECT_EQ(bus->ecr(base), ecrBefore);  // put back after the 0x34 probe
            }
            if (expected == "SPP" || expected == "PS/2") {
                // The raw 0x04 is the control register holding 0x0F once the XOR with 0x0B is
                // undone.
                EXPECT_EQ(bus->rawControl(base), 0x0F ^ 0x0B);
            }
        }
    }
}

TEST_F(ParallelTest, AnAddressTheProgramDoesNotDriveIsNeverProbed) {
    CableSetup& c = cableSetup();
    // 0, 0x20 and 0xFF make DetectPortType fail with no bus access, and the stored address is
    // cleared.
    for (std::uint16_t a : {std::uint16_t(0), std::uint16_t(0x20), std::uint16_t(0xFF)}) {
        c.PortTable[0] = {a, "SPP", "", 0, true};
        rec->clear();
        EXPECT_FALSE(PPortControl::DetectPortType(0));
        EXPECT_TRUE(rec->accesses().empty()) << a;
        EXPECT_EQ(c.PortTable[0].Address, 0);
    }
}

TEST_F(ParallelTest, PortSettingsRoundTripAndOutOfRangeValuesAreRefused) {
    CableSetup& c = cableSetup();
    c.PortTable[0] = {0x378, "ECP", "", 0, true};
    c.PortTable[1] = {0xD010, "SPP", "", 0, true};
    c.PortTable[3] = {0x3BC, "", "", 0, false};
    c.IndexOfSelectedPort = 1;
    c.FullPressPin = 5;
    c.HalfPressPin = 6;
    PPortControl::SavePortSettings();
    // Addresses are saved in decimal (0x378 = 888, 0xD010 = 53264), and Enabled is saved as -1 for
    // true and 0 for false.
    EXPECT_EQ(Settings::get("lptdata", "Port0Address", ""), "888");
    EXPECT_EQ(Settings::get("lptdata", "Port1Address", ""), "53264");
    EXPECT_EQ(Settings::get("lptdata", "Port0Enabled", ""), "-1");
    EXPECT_EQ(Settings::get("lptdata", "Port3Enabled", ""), "0");
    EXPECT_EQ(Settings::get("lptdata", "IndexOfSelectedPort", ""), "1");

    // The table and pins are wiped, so the values checked next can only come from
    // LoadPortSettings.
    c.PortTable = {};
    c.IndexOfSelectedPort = 0;
    c.FullPressPin = 0;
    c.HalfPressPin = 1;
    CableSetup& d = c;
    PPortControl::LoadPortSettings();
    EXPECT_EQ(d.PortTable[0].Address, 0x378);
    EXPECT_EQ(d.PortTable[1].Address, 0xD010);
    EXPECT_EQ(d.PortTable[1].Type, "SPP");
    EXPECT_TRUE(d.PortTable[1].Enabled);
    EXPECT_FALSE(d.PortTable[3].Enabled);
    EXPECT_EQ(d.IndexOfSelectedPort, 1);
    EXPECT_EQ(d.FullPressPin, 5);
    EXPECT_EQ(d.HalfPressPin, 6);

    // Out of range: the value in force stays, with a trace line each.
    Settings::save("lptdata", "FullPressPina", "9");
    Settings::save("lptdata", "HalfPressPinb", "-1");
    Settings::save("lptdata", "IndexOfSelectedPort", "5");
    Settings::save("lptdata", "Port0Address", "32");
    Settings::save("lptdata", "Port1Address", "-5");
    Settings::save("lptdata", "Port2Address", "65000");
    newTrace();
    PPortControl::LoadPortSettings();
    EXPECT_EQ(d.FullPressPin, 5);
    EXPECT_EQ(d.HalfPressPin, 6);
    EXPECT_EQ(d.IndexOfSelectedPort, 1);
    EXPECT_EQ(d.PortTable[0].Address, 0x378);
    EXPECT_EQ(d.PortTable[1].Address, 0xD010);
    // Port2 keeps 0 because 65000 is refused, the same as 32 and -5.
    EXPECT_EQ(d.PortTable[2].Address, 0);
    EXPECT_EQ(newTrace().size(), 6);
}

TEST_F(ParallelTest, MissingKeysKeepTheTableAndGiveTheDefaultLines) {
    CableSetup& c = cableSetup();
    c.FullPressPin = 4;
    c.HalfPressPin = 4;
    c.PortTable[1].Address = 0x278;
    // With no saved keys the pins fall back to 0 and 1 while the table entry keeps 0x278.
    PPortControl::LoadPortSettings();
    EXPECT_EQ(c.FullPressPin, 0);
    EXPECT_EQ(c.HalfPressPin, 1);
    EXPECT_EQ(c.PortTable[1].Address, 0x278);
}

using ParallelPressTest = SppCableTest;

TEST_F(ParallelPressTest, PressAndReleaseChangeOnlyTheShutterLineAndWriteTwice) {
    cableSetup().FullPressPin = 3;
    bus->out(0x378, 0x81);
    rec->clear();
    DSLRControl::ParallelPress();
    // With pin 3 the press reads 0x81 once and writes 0x81 | 0x08 = 0x89 twice. The trace shows
    // the bit was 0 beforehand, and pumps counts two message passes.
    EXPECT_EQ(rec->accesses(),
              (std::vector<Access>{rd(0x378, 0x81), wr(0x378, 0x89), wr(0x378, 0x89)}));
    EXPECT_EQ(newTrace(),
              (QStringList{"Parallel Port State Bit3:0", "Shutter Pressed - Port = 0"}));
    EXPECT_TRUE(state().bReleaseInProgress);
    EXPECT_EQ(pumps, 2);

    rec->clear();
    DSLRControl::ParallelRelease();
    EXPECT_EQ(rec->accesses(),
              (std::vector<Access>{rd(0x378, 0x89), wr(0x378, 0x81), wr(0x378, 0x81)}));
    EXPECT_EQ(newTrace(),
              (QStringList{"Parallel Port State Bit3:1", "Shutter released - Port = 1"}));
    EXPECT_FALSE(state().bReleaseInProgress);
}

TEST_F(ParallelPressTest, ALineAlreadyInTheWantedStateIsNotWritten) {
    cableSetup().FullPressPin = 7;
    bus->out(0x378, 0x80);
    rec->clear();
    // Bit 7 of 0x80 is already 1, so nothing is written, yet bReleaseInProgress is still set.
    DSLRControl::ParallelPress();
    EXPECT_TRUE(rec->writes().empty());
    EXPECT_EQ(newTrace().last(), "Shutter Not Pressed - Port <> 0");
    EXPECT_TRUE(state().bReleaseInProgress);

    bus->out(0x378, 0x7F);
    rec->clear();
    DSLRControl::ParallelRelease();
    EXPECT_TRUE(rec->writes().empty());
    EXPECT_EQ(newTrace().last(), "Shutter NOT released Port <> 1");
    EXPECT_FALSE(state().bReleaseInProgress);

    DSLRControl::ParallelPress();
    // Pin 7 set on 0x7F gives 0xFF in the data byte.
    EXPECT_EQ(bus->dataLatch(0x378), 0xFF);  // pin 7 on 0x7F: only the low byte goes out
}

// Entry 2 is emptied and selected, so none of the three calls may reach the bus. ClearDataPort
// still logs its line.
TEST_F(ParallelPressTest, WithoutAPortNothingIsReadOrWritten) {
    cableSetup().PortTable[2] = {};
    cableSetup().selectPort(2);
    rec->clear();
    DSLRControl::ParallelPress();
    DSLRControl::ParallelRelease();
    DSLRControl::ClearDataPort();
    EXPECT_TRUE(rec->accesses().empty());
    const QStringList t = newTrace();
    EXPECT_EQ(t.size(), 3);
    EXPECT_TRUE(t[0].startsWith("No parallel port selected"));
    EXPECT_EQ(t[2], "Ports Cleared. D0 - D7 = 0");
}

TEST_F(ParallelPressTest, ClearDataPortDrivesEveryLineLow) {
    bus->out(0x378, 0xA5);
    rec->clear();
    DSLRControl::ClearDataPort();
    // The whole data byte, 0xA5 here, is replaced by a single write of 0.
    EXPECT_EQ(rec->accesses(), (std::vector<Access>{wr(0x378, 0)}));
    EXPECT_EQ(newTrace(), QStringList{"Ports Cleared. D0 - D7 = 0"});
}

// A Stop handled in the press's message pass releases the shutter; the
// press's second write must not hold it open again.
TEST_F(ParallelPressTest, AReleaseRunInsideThePressIsNotUndoneByItsSecondWrite) {
    bool ran = false;
    // The hook runs inside the press's message pass, so ReleaseShutter happens between the press's
    // two writes.
    duringPump = [&] {
        DSLRControl::ReleaseShutter();
        ran = true;
    };
    DSLRControl::ParallelPress();
    ASSERT_TRUE(ran);
    EXPECT_EQ(bus->dataLatch(0x378) & 1, 0);
    EXPECT_FALSE(cableSetup().parallelHeld);

    // The other way round: a press inside the release's pass stays pressed.
    DSLRControl::ParallelPress();
    // The press is made inside the release's message pass; the release's second write must leave
    // bit 0 set.
    duringPump = [] { DSLRControl::ParallelPress(); };
    DSLRControl::ParallelRelease();
    EXPECT_EQ(bus->dataLatch(0x378) & 1, 1);
}

TEST_F(ParallelPressTest, TheShutterLineCannotChangeWhileItHoldsTheShutter) {
    CableSetup& c = cableSetup();
    DSLRControl::ParallelPress();
    // While the shutter is held only the current pin (0) is accepted. Once released, pin 2 is
    // accepted and pin 8 is refused.
    EXPECT_FALSE(c.setFullPressPin(2));
    EXPECT_EQ(c.FullPressPin, 0);
    EXPECT_TRUE(c.setFullPressPin(0));
    DSLRControl::ParallelRelease();
    EXPECT_TRUE(c.setFullPressPin(2));
    EXPECT_FALSE(c.setFullPressPin(8));
    EXPECT_EQ(c.FullPressPin, 2);
}

}  // namespace
