// Scripted answers for modal loops.
#include <deque>

#include "tests/platform/user_test_fixture.h"

namespace {

// Hands out prepared answers first in, first out, and notes each request before looking for an
// answer, so unanswered ones are recorded too. The test asks through TakeModalAnswer with no
// source installed, with answers left, and with none left, and gets a different outcome each time.
class Script : public platform::ModalAnswerSource {
  public:
    bool NextAnswer(platform::ModalKind kind, const std::u16string& what,
                    platform::ModalAnswer* answer) override {
        asked.push_back(what);
        kinds.push_back(kind);
        if (answers.empty()) return false;
        *answer = std::move(answers.front());
        answers.pop_front();
        return true;
    }
    std::deque<platform::ModalAnswer> answers;
    std::vector<std::u16string> asked;
    std::vector<platform::ModalKind> kinds;
};

TEST_F(UserTest, ModalAnswersComeFromTheInstalledScriptInOrder) {
    platform::ModalAnswer answer;
    EXPECT_EQ(platform::TakeModalAnswer(platform::ModalKind::MessageBox, u"Exit?", &answer),
              platform::ModalScript::NotScripted);
    Script script;
    HWND driven = nullptr;
    script.answers.push_back(platform::ModalAnswer{6, nullptr});
    // An answer may carry a function to act on the modal window instead of a plain result.
    script.answers.push_back(platform::ModalAnswer{0, [&](HWND modal) { driven = modal; }});
    platform::SetModalAnswerSource(&script);
    ASSERT_EQ(platform::TakeModalAnswer(platform::ModalKind::MessageBox, u"Exit?", &answer),
              platform::ModalScript::Answered);
    EXPECT_EQ(answer.result, 6);
    ASSERT_EQ(platform::TakeModalAnswer(platform::ModalKind::Dialog, u"Options", &answer),
              platform::ModalScript::Answered);
    ASSERT_TRUE(answer.drive);
    // The handle belongs to no real window; the function merely stores it, which proves that it
    // survived the move out of the queue.
    answer.drive(reinterpret_cast<HWND>(uintptr_t(0x40)));
    EXPECT_EQ(driven, reinterpret_cast<HWND>(uintptr_t(0x40)));
    // With the script used up, the modal is told to end at once instead of waiting for a user.
    EXPECT_EQ(platform::TakeModalAnswer(platform::ModalKind::PopupMenu, u"Menu", &answer),
              platform::ModalScript::Unanswered);
    EXPECT_EQ(script.asked, (std::vector<std::u16string>{u"Exit?", u"Options", u"Menu"}));
    EXPECT_EQ(script.kinds.back(), platform::ModalKind::PopupMenu);
    // The source is installed by pointer, so it must be taken out before script goes out of scope.
    platform::SetModalAnswerSource(nullptr);
}

}  // namespace
