// The upload's reading of the remote copy program's answers: where each ends whatever the
// pieces the channel gives, what each says, and the bound on a line without an end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "transfer/protocols/scp_answer.h"
#include "transfer/protocols/transfer_limits.h"

namespace {

// The answers of the bytes given in pieces of `piece` bytes, and whether the reader refused.
std::vector<std::string> Answers(const std::string& bytes, int32_t piece, bool* refused) {
    std::vector<std::string> answers;
    // Holds an unfinished answer from one piece to the next, so an answer cut anywhere is
    // continued rather than started again.
    IDvByteString pending;
    *refused = false;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (int32_t at = 0; at < int32_t(bytes.size()) && !*refused;) {
        const int32_t end = std::min<int32_t>(int32_t(bytes.size()), at + piece);
        // One piece can hold several answers, so the reader is called again from the first byte it
        // left. With pieces of 64 the whole 23-byte stream arrives at once and must still give
        // five answers.
        while (at < end) {
            bool complete = false;
            const int32_t taken = TakeScpAnswer(pending, data + at, end - at, complete);
            if (taken < 0) {
                *refused = true;
                break;
            }
            at += taken;
            if (complete) {
                // The next answer collects in pending from its first byte, which relies on the
                // move leaving it empty.
                IDvByteString answer = std::move(pending);
                // The length is passed because an acknowledgement is itself a zero byte, and a
                // line may contain zeros.
                answers.emplace_back(answer.Text(), size_t(answer.length));
            }
        }
    }
    return answers;
}

TEST(ScpAnswerTest, AnswersEndAtALeadingZeroOrALineEndInAnyPieces) {
    using namespace std::string_literals;
    // The s suffix keeps the zeros. A zero ends an answer only as its first byte: the one between
    // a and b is part of that line.
    const std::string stream = "\0\0\1no such file\r\n\2a\0b\n\0"s;
    for (int32_t piece : {1, 2, 3, 64}) {
        // Starts as true, so the check below passes only if Answers has reset it.
        bool refused = true;
        EXPECT_EQ(Answers(stream, piece, &refused),
                  (std::vector<std::string>{"\0"s, "\0"s, "\1no such file\r\n"s, "\2a\0b\n"s, "\0"s}))
            << piece;
        EXPECT_FALSE(refused);
    }
}

TEST(ScpAnswerTest, ALineMayFillTheBoundWithItsEndButNotPassIt) {
    // The longest accepted answer is kScpMaxRecordBytes + 1 bytes: the leading code, the bound
    // less one of text, and the line end. One more x is refused.
    const std::string full = "\1" + std::string(kScpMaxRecordBytes - 1, 'x') + "\n";
    bool refused = true;
    EXPECT_EQ(Answers(full, 7, &refused).size(), 1u);
    EXPECT_FALSE(refused);
    Answers("\1" + std::string(kScpMaxRecordBytes, 'x') + "\n", 7, &refused);
    EXPECT_TRUE(refused);
}

TEST(ScpAnswerTest, EachAnswerSaysAcknowledgedRefusedWithItsTextOrMalformed) {
    using namespace std::string_literals;
    struct Case {
        std::string answer;
        ScpAnswer kind;
        std::u16string text;
    };
    // The first byte alone decides the kind: 0 acknowledges, 1 and 2 refuse, and others are
    // malformed. The text loses the code byte and all trailing line ends.
    const Case cases[] = {
        {"\0"s, ScpAnswer::kAcknowledged, u""},
        {"\1scp: a: Permission denied\n"s, ScpAnswer::kRefused, u"scp: a: Permission denied"},
        {"\2disk full\r\n\r\n"s, ScpAnswer::kRefused, u"disk full"},
        {"\2\n"s, ScpAnswer::kRefused, u""},
        {"\2caf\xc3\xa9\n"s, ScpAnswer::kRefused, u"caf\u00e9"},
        {"C0644 1 a\n"s, ScpAnswer::kMalformed, u""},
        {"\3x\n"s, ScpAnswer::kMalformed, u""},
    };
    for (const Case& c : cases) {
        IDvWideString text;
        // Old text is put in first, so the cases that expect an empty text show that the reader
        // clears it.
        text.Assign(u"old", 3);
        EXPECT_EQ(ReadScpAnswer(c.answer.data(), int32_t(c.answer.size()), CP_UTF8, text), c.kind)
            << c.answer;
        EXPECT_EQ(std::u16string(text.Text() ? text.Text() : u"", size_t(text.length)), c.text) << c.answer;
    }
}

}  // namespace
