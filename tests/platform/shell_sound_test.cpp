/*
 * Checks sound playback, power requirements and application key associations through the records
 * the platform layer keeps of them. Small helpers assemble WAVE files byte by byte, from numbers
 * to chunks to a whole RIFF, which go either straight to ParseWave or through a file to
 * PlaySoundW. What was played is judged by SoundLog rather than by ear. These records belong to
 * the process and not to a test, so tests clear them, release what they took or compare with a
 * starting value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/shell/wave_file.h"
#include "tests/platform/files_fixture.h"

namespace {

using Bytes = std::string;

// Writes the value in little-endian order, as RIFF requires, whatever the host's own order: 8000
// is 0x1F40 and becomes 40 1F 00 00.
Bytes U32(uint32_t v) {
    return Bytes{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
Bytes U16(uint16_t v) {
    return Bytes{char(v), char(v >> 8)};
}
// The identifier must have at least four characters, since exactly four are read. The size counts
// the body alone. No padding is added, so a caller with an odd body must append the zero byte
// itself.
Bytes Chunk(const char* id, const Bytes& body) {
    return Bytes(id, 4) + U32(uint32_t(body.size())) + body;
}
// Gives the 16-byte PCM form of the chunk. The bytes per second are derived as rate times block
// size, so 44100 with blocks of 4 gives 176400; the other values are written unchecked, which lets
// the tests build bad ones.
Bytes Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits) {
    return Chunk("fmt ", U16(tag) + U16(channels) + U32(rate) + U32(rate * align) + U16(align) + U16(bits));
}
// The RIFF length covers "WAVE" and the chunks but not the 8 bytes before them. With kMono8 (24
// bytes) and kSamples (12) it is 40, in a file of 48 bytes.
Bytes Riff(const Bytes& chunks) {
    return "RIFF" + U32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

// Both are combined in most of the valid sounds below: one channel at 8 bits, so each of the four
// data bytes is one sample.
const Bytes kMono8 = Format(1, 1, 8000, 1, 8);
const Bytes kSamples = Chunk("data", "\x80\xC8\x80\x38");

bool Parse(const Bytes& bytes, platform::WaveSound* sound) {
    return platform::shell::ParseWave(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), sound);
}

TEST(ShellWave, AcceptsPcmAndRefusesDamagedOrOtherData) {
    Bytes valid = Riff(kMono8 + kSamples);
    Bytes longRiff = valid;
    // The whole file size, 48, replaces the correct 40, so the RIFF claims to end at byte 56.
    longRiff.replace(4, 4, U32(uint32_t(valid.size())));  // 8 bytes beyond the data
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
    };
    // Each refused case breaks one rule. Two channels of 16 bits need blocks of 4 bytes, so 3 is a
    // mismatch, and 6 data bytes are one and a half blocks. The huge chunk length would wrap
    // around if added to a 32-bit offset. Bytes after the RIFF's stated end are ignored, whereas
    // data missing before that end is an error.
    for (const Case& c : {
             Case{"mono 8-bit", valid, true},
             Case{"odd chunk padded", Riff(kMono8 + Chunk("LIST", "abc") + Bytes(1, '\0') + kSamples), true},
             Case{"stereo 16-bit", Riff(Format(1, 2, 44100, 4, 16) + Chunk("data", Bytes(8, '\0'))), true},
             Case{"trailing bytes after the RIFF", valid + "junk", true},
             Case{"empty", "", false},
             Case{"not RIFF", "RIFX" + valid.substr(4), false},
             Case{"not WAVE", valid.substr(0, 8) + "AVI " + valid.substr(12), false},
             Case{"RIFF length beyond the data", longRiff, false},
             Case{"data before fmt", Riff(kSamples + kMono8), false},
             Case{"no data", Riff(kMono8), false},
             Case{"data beyond the RIFF", Riff(kMono8 + Chunk("data", "\x80\x80")).substr(0, 45), false},
             Case{"chunk length beyond the data", Riff(kMono8 + "data" + U32(0xFFFFFFF0u)), false},
             Case{"ADPCM", Riff(Format(2, 1, 8000, 1, 8) + kSamples), false},
             Case{"block size mismatch", Riff(Format(1, 2, 8000, 3, 16) + kSamples), false},
             Case{"partial block", Riff(Format(1, 2, 8000, 4, 16) + Chunk("data", Bytes(6, '\0'))), false},
             Case{"no channels", Riff(Format(1, 0, 8000, 0, 8) + kSamples), false},
             Case{"rate 0", Riff(Format(1, 1, 0, 1, 8) + kSamples), false},
             Case{"12 bits", Riff(Format(1, 1, 8000, 2, 12) + kSamples), false},
             Case{"short fmt", Riff(Chunk("fmt ", Bytes(14, '\x01')) + kSamples), false},
         }) {
        SCOPED_TRACE(c.name);
        platform::WaveSound sound;
        EXPECT_EQ(Parse(c.bytes, &sound), c.ok);
    }
    platform::WaveSound sound;
    ASSERT_TRUE(Parse(valid, &sound));
    EXPECT_EQ(sound.format.channels, 1);
    EXPECT_EQ(sound.format.samplesPerSecond, 8000u);
    EXPECT_EQ(sound.format.bitsPerSample, 8);
    EXPECT_EQ(Bytes(sound.samples.begin(), sound.samples.end()), "\x80\xC8\x80\x38");
    // Every truncation of a valid sound is refused without reading past the end.
    for (size_t n = 0; n < valid.size(); ++n) EXPECT_FALSE(Parse(valid.substr(0, n), &sound)) << n;
}

class ShellSoundTest : public DeviceRootTest {
  protected:
    // The log outlives a test, so events from earlier ones must go before entries are counted. The
    // base class sets up the device root first.
    void SetUp() override {
        DeviceRootTest::SetUp();
        platform::ClearSoundLog();
    }
};

// The log should hold four events in order: the file, the resource, the stop and the second file.
// Starting the resource while the file still plays adds no stop event of its own.
TEST_F(ShellSoundTest, PlaysFilesAndResourcesAndRecordsTheStop) {
    WriteHost(Host("My Documents/bell.wav"), Riff(kMono8 + kSamples));
    ASSERT_TRUE(PlaySoundW(u"\\My Documents\\bell.wav", nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT));
    EXPECT_TRUE(platform::IsSoundPlaying());
    ASSERT_TRUE(PlaySoundW(MAKEINTRESOURCEW(499), GetModuleHandleW(nullptr), SND_RESOURCE | SND_ASYNC));
    // A null name stops the current sound, and this is recorded as an event too.
    ASSERT_TRUE(PlaySoundW(nullptr, nullptr, 0));
    EXPECT_FALSE(platform::IsSoundPlaying());
    ASSERT_TRUE(PlaySoundW(u"\\My Documents\\bell.wav", nullptr, SND_SYNC));  // a file without the flag
    // A synchronous sound no longer counts as playing once the call has returned, unlike the
    // asynchronous one above.
    EXPECT_FALSE(platform::IsSoundPlaying());

    std::vector<platform::SoundEvent> log = platform::SoundLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].source, platform::SoundSource::File);
    EXPECT_EQ(log[0].name, u"\\My Documents\\bell.wav");
    ASSERT_NE(log[0].sound, nullptr);
    EXPECT_EQ(log[0].sound->samples.size(), 4u);
    EXPECT_EQ(log[1].source, platform::SoundSource::Resource);
    // A resource given by number is logged as '#' and its decimal value.
    EXPECT_EQ(log[1].name, u"#499");
    ASSERT_NE(log[1].sound, nullptr);
    EXPECT_EQ(log[1].sound->format.samplesPerSecond, 8000u);
    EXPECT_TRUE(log[2].stop);
    EXPECT_FALSE(log[3].stop);
}

TEST_F(ShellSoundTest, AMissingOrBadSoundFailsAndPlaysTheDefaultUnlessRefused) {
    WriteHost(Host("bad.wav"), "RIFF....WAVEjunk");
    struct Case {
        LPCWSTR name;
        DWORD flags;
        DWORD error;
    };
    // The failed call returns FALSE and sets the error whether or not the default sound is played
    // in its place. SND_NODEFAULT decides just that: with it the log stays empty, without it one
    // SystemDefault event appears.
    for (Case c : {
             Case{u"\\none.wav", SND_FILENAME | SND_NODEFAULT, ERROR_FILE_NOT_FOUND},
             Case{u"\\bad.wav", SND_FILENAME | SND_ASYNC, ERROR_INVALID_DATA},
             Case{MAKEINTRESOURCEW(498), SND_RESOURCE | SND_NODEFAULT, ERROR_RESOURCE_NAME_NOT_FOUND},
             Case{MAKEINTRESOURCEW(2050), SND_RESOURCE, ERROR_RESOURCE_NAME_NOT_FOUND},  // a GIF, not a WAVE
         }) {
        platform::ClearSoundLog();
        EXPECT_FALSE(PlaySoundW(c.name, nullptr, c.flags));
        EXPECT_EQ(GetLastError(), c.error);
        std::vector<platform::SoundEvent> log = platform::SoundLog();
        if (c.flags & SND_NODEFAULT) {
            EXPECT_TRUE(log.empty());
        } else {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].source, platform::SoundSource::SystemDefault);
        }
    }
}

TEST_F(ShellSoundTest, NoStopLeavesAPlayingSoundAlone) {
    WriteHost(Host("a.wav"), Riff(kMono8 + kSamples));
    // The loop keeps the sound playing until something stops it, so the next call is certain to
    // find it busy.
    ASSERT_TRUE(PlaySoundW(u"\\a.wav", nullptr, SND_ASYNC | SND_LOOP));
    EXPECT_FALSE(PlaySoundW(u"\\a.wav", nullptr, SND_ASYNC | SND_NOSTOP));
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    // The refused call leaves no event behind.
    EXPECT_EQ(platform::SoundLog().size(), 1u);
    // One event is logged already, so this would bring the total to kMaxSoundEvents + 6. The log
    // has to stay at its limit instead of growing.
    for (size_t i = 0; i < platform::kMaxSoundEvents + 5; ++i) PlaySoundW(nullptr, nullptr, 0);
    EXPECT_EQ(platform::SoundLog().size(), platform::kMaxSoundEvents);
}

TEST(ShellPower, RequirementsAreHeldUntilReleased) {
    // The counter covers the whole process and is not reset, so the test compares with its value
    // at the start.
    unsigned resets = platform::IdleTimerResetCount();
    // The parameter is not const, hence the cast. The returned handle stands for this one
    // requirement and must be given back to end it.
    HANDLE backlight =
        SetPowerRequirement(const_cast<char16_t*>(u"BKL1:"), D0, POWER_NAME | POWER_FORCE, nullptr, 0);
    ASSERT_NE(backlight, nullptr);
    HANDLE other = SetPowerRequirement(const_cast<char16_t*>(u"COM1:"), D2, POWER_NAME, nullptr, 0);
    ASSERT_NE(other, nullptr);
    std::vector<platform::PowerRequirement> held = platform::HeldPowerRequirements();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].device, u"BKL1:");
    EXPECT_EQ(held[0].state, D0);
    EXPECT_EQ(ReleasePowerRequirement(backlight), ERROR_SUCCESS);
    // A handle is good for one release. The second must fail and leave the COM1: requirement held.
    EXPECT_EQ(ReleasePowerRequirement(backlight), ERROR_INVALID_PARAMETER);
    held = platform::HeldPowerRequirements();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].device, u"COM1:");
    EXPECT_EQ(ReleasePowerRequirement(other), ERROR_SUCCESS);
    EXPECT_TRUE(platform::HeldPowerRequirements().empty());

    EXPECT_EQ(SetPowerRequirement(nullptr, D0, POWER_NAME, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // PwrDeviceMaximum marks the end of the power states and is not a state itself.
    EXPECT_EQ(SetPowerRequirement(const_cast<char16_t*>(u"BKL1:"), PwrDeviceMaximum, POWER_NAME, nullptr, 0),
              nullptr);
    std::u16string longName(100, u'x');
    EXPECT_EQ(SetPowerRequirement(longName.data(), D0, POWER_NAME, nullptr, 0), nullptr);

    SystemIdleTimerReset();
    SystemIdleTimerReset();
    EXPECT_EQ(platform::IdleTimerResetCount(), resets + 2);
}

// The display backend reads these records on its own thread while programs change them.
TEST(ShellRecords, ReadersOnAnotherThreadSeeWholeRecords) {
    // The readers below expect nothing but stop events, so sounds logged by earlier tests must be
    // gone before the writer starts.
    platform::ClearSoundLog();
    std::thread writer([] {
        // One requirement at most is held at a time, so a reader sees either an empty list or a
        // single BKL1: entry. Odd passes set the key's window and even ones clear it.
        for (int i = 0; i < 200; ++i) {
            HANDLE held = SetPowerRequirement(const_cast<char16_t*>(u"BKL1:"), D0, POWER_NAME, nullptr, 0);
            PlaySoundW(nullptr, nullptr, 0);
            SHSetAppKeyWndAssoc(0xC3, i % 2 ? reinterpret_cast<HWND>(uintptr_t(0x10)) : nullptr);
            ReleasePowerRequirement(held);
        }
    });
    for (int i = 0; i < 200; ++i) {
        for (const platform::PowerRequirement& held : platform::HeldPowerRequirements())
            EXPECT_EQ(held.device, u"BKL1:");
        for (const platform::SoundEvent& event : platform::SoundLog()) EXPECT_TRUE(event.stop);
        // The results of these two calls depend on timing and are not checked; they are here to
        // read while the writer changes the same state.
        platform::IsSoundPlaying();
        platform::AppKeyWindow(0xC3);
    }
    // The final checks need the writer finished: by then each requirement is released. Its 200
    // stops fill the log to the limit, which holds as long as kMaxSoundEvents is not above 200.
    writer.join();
    EXPECT_TRUE(platform::HeldPowerRequirements().empty());
    EXPECT_EQ(platform::SoundLog().size(), platform::kMaxSoundEvents);
}

TEST(ShellAppKeys, AssociationsAreKeptPerKey) {
    // An invented handle value will do, as the associations are merely stored and compared here.
    HWND window = reinterpret_cast<HWND>(uintptr_t(0x1234));
    ASSERT_TRUE(SHSetAppKeyWndAssoc(0xC1, window));
    ASSERT_TRUE(SHSetAppKeyWndAssoc(0xFE, window));
    EXPECT_EQ(platform::AppKeyWindow(0xC1), window);
    EXPECT_EQ(platform::AppKeyWindow(0xC2), nullptr);
    EXPECT_EQ(platform::AppKeyWindow(0xFE), window);
    ASSERT_TRUE(SHSetAppKeyWndAssoc(0xC1, nullptr));
    EXPECT_EQ(platform::AppKeyWindow(0xC1), nullptr);
    // Keys 0xC1 to 0xFE mark the accepted range, and 0xC0 and 0xFF lie just outside it on either
    // side.
    EXPECT_FALSE(SHSetAppKeyWndAssoc(0xC0, window));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SHSetAppKeyWndAssoc(0xFF, window));
    // The association would otherwise stay for later tests in the same process.
    SHSetAppKeyWndAssoc(0xFE, nullptr);
}

}  // namespace
