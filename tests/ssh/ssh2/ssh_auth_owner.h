// The owner side of user authentication for tests: scripted prompt answers, a login agent kept
// in memory, and a record of every prompt, line, banner and agent request, as the engine raises
// them through the owner callback (on its connect thread).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net/link_events.h"
#include "ssh/options/ssh_options.h"

namespace auth_test {

// Stands in for the person and the login agent behind a connection. A test queues answers and
// agent entries, hooks the object into the options with `Attach`, and runs the engine. Each event
// then comes in through a static callback that finds the object again from `userData`, takes the
// lock, replies in place inside the event's own record and notes what it saw. The test reads the
// notes back as copies, so they stay valid whatever the connect thread adds later. One mutex
// guards the whole state, and a condition variable reports the closing of the link.
struct Answer {
    std::string text;
    bool cancel = false;
};

// Copied out of the engine's prompt while the callback runs, so a test can look at it after the
// prompt itself is gone.
struct PromptSeen {
    std::string message;
    std::string title;
    bool hidden;
};

// The options hold this object's raw address, so it must outlive each connection it is attached
// to. The mutex member already rules out copying and moving it.
class ScriptedOwner {
  public:
    // Hooks this owner into the options' callback, for one connection.
    void Attach(IDvSSH_CommonOptions& options) {
        options.callback = Callback;
        options.userData = intptr_t(this);
        std::lock_guard guard(lock_);
        // Cleared so that `WaitClosed` does not return at once on the close of an earlier
        // connection. Answers, notes and agent entries carry over.
        closed_ = false;
    }

    // Prompts take the answers in order; with none left a prompt is cancelled.
    void Answer(std::string text) {
        std::lock_guard guard(lock_);
        answers_.push_back({std::move(text), false});
    }
    // Takes a place in the same queue as the typed answers: Answer, Cancel, Answer cancels the
    // second prompt and still answers the third.
    void Cancel() {
        std::lock_guard guard(lock_);
        answers_.push_back({{}, true});
    }
    // The key is compared as raw bytes, so it must match what the engine computes; an entry with
    // the same kind and key is overwritten.
    void Remember(const std::string& kind, const std::string& key, const std::string& value) {
        std::lock_guard guard(lock_);
        agent_[{kind, key}] = value;
    }

    std::vector<PromptSeen> Prompts() {
        std::lock_guard guard(lock_);
        return prompts_;
    }
    // Text lines as "code text".
    std::vector<std::string> Lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }
    // Compares the whole line: code 550 with text "x" matches "550 x" but not "550 xy".
    bool HasLine(int32_t code, const std::string& text) {
        std::lock_guard guard(lock_);
        for (const std::string& line : lines_)
            if (line == std::to_string(code) + " " + text) return true;
        return false;
    }
    std::vector<std::string> BoxTitles() {
        std::lock_guard guard(lock_);
        return boxTitles_;
    }
    std::vector<std::u16string> Banners() {
        std::lock_guard guard(lock_);
        return banners_;
    }
    // Agent requests as "get kind", "store kind", "forget kind".
    std::vector<std::string> AgentRequests() {
        std::lock_guard guard(lock_);
        return agentRequests_;
    }
    size_t AgentEntries(const std::string& kind) {
        std::lock_guard guard(lock_);
        size_t n = 0;
        for (const auto& [id, value] : agent_) n += id.first == kind;
        return n;
    }
    // With several entries of one kind this gives the one whose key sorts first. An empty result
    // can mean no entry or an empty value; `AgentEntries` tells them apart.
    std::string AgentValue(const std::string& kind) {
        std::lock_guard guard(lock_);
        for (const auto& [id, value] : agent_)
            if (id.first == kind) return value;
        return {};
    }
    // Every byte the engine handed to the owner, for checks that no secret leaks out.
    std::string Everything() {
        std::lock_guard guard(lock_);
        std::string all;
        for (const PromptSeen& p : prompts_) all += p.message + "\n";
        for (const std::string& line : lines_) all += line + "\n";
        return all;
    }

    // True once the connect thread has reported its end (LINKEVT_STATE, closed).
    bool WaitClosed(int seconds) {
        std::unique_lock guard(lock_);
        // Returns at once if the close came first, and false on timeout. The lock is released
        // while waiting, which lets `On` set the flag.
        return closedChanged_.wait_for(guard, std::chrono::seconds(seconds), [&] { return closed_; });
    }

  private:
    static int32_t Callback(int32_t code, intptr_t argument, intptr_t userData) {
        return reinterpret_cast<ScriptedOwner*>(userData)->On(code, argument);
    }

    // Holds the lock for the whole event. The mutex is not recursive, so nothing called from here
    // may use the public methods, which lock it again.
    int32_t On(int32_t code, intptr_t argument) {
        std::lock_guard guard(lock_);
        switch (code) {
            case LINKEVT_PROMPT: {
                auto* prompt = reinterpret_cast<IDvSshTextPrompt*>(argument);
                prompts_.push_back({prompt->message, prompt->title, prompt->hideInput != 0});
                if (answers_.empty() || answers_.front().cancel) {
                    prompt->cancelled = 1;
                } else {
                    prompt->answer.Assign(answers_.front().text.data(),
                                          int32_t(answers_.front().text.size()));
                }
                // Popped after use, because the answer is read from the front element itself. A
                // queued cancel is used up in the same way as a text.
                if (!answers_.empty()) answers_.pop_front();
                return 0;
            }
            case LINKEVT_MESSAGE_BOX: {
                // Unknown host keys are trusted; the key loader's questions are answered Cancel.
                auto* box = reinterpret_cast<IDvSshConfirmPrompt*>(argument);
                boxTitles_.emplace_back(box->title);
                // Seven is the length of "Confirm", so a longer title that starts with it gets 6
                // as well; "Private Key | SSH2" gets 2.
                box->result = std::strncmp(box->title, "Confirm", 7) == 0 ? 6 : 2;
                return 0;
            }
            case LINKEVT_TEXT:
            case LINKEVT_ERROR_TEXT:
            case LINKEVT_WARNING_TEXT:
                // The code goes in front so that a test can tell plain, error and warning lines
                // apart in one ordered list.
                lines_.push_back(std::to_string(code) + " " + reinterpret_cast<const char*>(argument));
                return 0;
            case LINKEVT_STATE:
                if (argument == LINKSTATE_CLOSED) {
                    closed_ = true;
                    closedChanged_.notify_all();
                }
                return 0;
            case LINKEVT_TEXT_LINES:
                banners_.emplace_back(reinterpret_cast<const char16_t*>(argument));
                return 0;
            case LINKEVT_AGENT_GET:
            case LINKEVT_AGENT_STORE:
            case LINKEVT_AGENT_FORGET:
                OnAgent(code, *reinterpret_cast<IDvSshAgentRecord*>(argument));
                return 0;
            default:
                return 0;
        }
    }

    // Runs with the lock already held by `On`. The key is taken by its length, so zero bytes
    // inside a digest are kept.
    void OnAgent(int32_t code, IDvSshAgentRecord& record) {
        const std::pair<std::string, std::string> id{
            record.kind, std::string(reinterpret_cast<const char*>(record.key), size_t(record.keyLength))};
        const char* verb = code == LINKEVT_AGENT_GET     ? "get "
                           : code == LINKEVT_AGENT_STORE ? "store "
                                                         : "forget ";
        // Noted before the lookup, so a get that finds nothing is recorded too.
        agentRequests_.push_back(verb + id.first);
        if (code == LINKEVT_AGENT_STORE) {
            agent_[id].assign(reinterpret_cast<const char*>(record.value), size_t(record.valueLength));
        } else if (code == LINKEVT_AGENT_FORGET) {
            agent_.erase(id);
        } else if (auto found = agent_.find(id); found != agent_.end()) {
            // The buffer is handed over with the record and no pointer to it is kept here. The
            // extra byte keeps the allocation above zero for an empty value and is not counted in
            // `valueLength`. On a miss the record stays untouched.
            record.value = static_cast<uint8_t*>(std::malloc(found->second.size() + 1));
            std::memcpy(record.value, found->second.data(), found->second.size());
            record.valueLength = int32_t(found->second.size());
        }
    }

    std::mutex lock_;
    std::condition_variable closedChanged_;
    bool closed_ = false;
    // The type needs its namespace here because the member function `Answer` hides the name inside
    // the class.
    std::deque<auth_test::Answer> answers_;
    std::vector<PromptSeen> prompts_;
    std::vector<std::string> lines_;
    std::vector<std::u16string> banners_;
    std::vector<std::string> boxTitles_;
    std::vector<std::string> agentRequests_;
    // Keyed by kind and raw key bytes, so the same digest under two kinds makes two entries.
    std::map<std::pair<std::string, std::string>, std::string> agent_;
};

}  // namespace auth_test
