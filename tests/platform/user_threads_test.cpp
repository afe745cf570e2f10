// Sending and posting between threads: who serves a sent message, and when.
#include "tests/platform/user_test_fixture.h"

namespace {

// Checks how messages sent between threads are served, with real threads and a manual clock. A
// sent message runs on the thread that owns the window, while the sender blocks until it gets an
// answer, times out or is released. The tests install a handler that recognises kAsk, then decide
// when the receiver serves it: in a modal loop, in a peek, in a wait or not at all. Where timing
// matters, a helper thread waits until two threads are blocked before it moves the clock or sets
// an event. The handler is read without the log's lock, so it is set before other threads send.
constexpr UINT kAsk = WM_APP + 10;
constexpr UINT kDone = WM_APP + 11;
constexpr UINT kStop = WM_APP + 12;

TEST_F(UserTest, WorkerBlockedInSendIsServedInsideAModalLoop) {
    HWND w = TopLevel(0, 0, 50, 50);
    // Plain variables are enough here: the handler that writes them and the predicate that reads
    // them both run on the main thread.
    bool done = false;
    bool inSend = false;
    Log().handler = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
        // Returning false hands the message to DefWindowProcW, which the window's other messages
        // still need.
        if (message != kAsk) return false;
        inSend = InSendMessage();
        EXPECT_EQ(platform::ModalLoopDepth(), 1);
        done = true;
        *result = LRESULT(wParam + 1);
        return true;
    };
    LRESULT answer = 0;
    std::thread worker([&] { answer = SendMessageW(w, kAsk, 41, 0); });
    // The worker's send is served inside this loop. The handler answers 41 + 1 = 42 and sets done,
    // so the predicate ends the loop with a true result.
    EXPECT_TRUE(platform::RunModalLoop(w, [&] { return done; }));
    worker.join();
    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(inSend);
    EXPECT_EQ(platform::ModalLoopDepth(), 0);
}

TEST_F(UserTest, ModalLoopPassesQuitOnAndEndsWithItsOwner) {
    HWND owner = TopLevel(0, 0, 50, 50);
    // The quit is already pending when the loop starts. The loop gives up with false but leaves
    // WM_QUIT and its code 3 for the caller's own loop; the peek below takes it out before the
    // second half.
    PostQuitMessage(3);
    EXPECT_FALSE(platform::RunModalLoop(owner, [] { return false; }));
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    // The default handling of WM_CLOSE destroys the owner. As the predicate never turns true, the
    // loop can end only because its owner is gone.
    PostMessageW(owner, WM_CLOSE, 0, 0);
    EXPECT_FALSE(platform::RunModalLoop(owner, [] { return false; }));
    EXPECT_FALSE(IsWindow(owner));
}

// Both threads send 200 times at once, so either may be waiting for an answer when the other's
// message comes in. A send that did not serve incoming sends while it waits would hang both.
TEST_F(UserTest, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    constexpr int kRounds = 200;
    HWND mine = TopLevel(0, 0, 10, 10, WS_POPUP);
    Log().handler = [](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
        if (message != kAsk) return false;
        *result = LRESULT(wParam * 2);
        return true;
    };
    const DWORD mainThread = GetCurrentThreadId();
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> theirs{nullptr};
    std::thread other([&] {
        HWND window = TopLevel(0, 0, 10, 10, WS_POPUP);
        theirs = window;
        SetEvent(ready);
        for (int i = 0; i < kRounds; ++i) EXPECT_EQ(SendMessageW(mine, kAsk, WPARAM(i), 0), LRESULT(2 * i));
        // Its own sends are finished, but the main thread may still be sending, so this thread
        // goes on serving in a message loop until kStop.
        PostThreadMessageW(mainThread, kDone, 0, 0);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) && m.message != kStop) DispatchMessageW(&m);
        DestroyWindow(window);
    });
    // The other thread stores its window before it sets the event, so theirs is valid after this
    // wait.
    WaitForSingleObject(ready, INFINITE);
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_EQ(SendMessageW(theirs, kAsk, WPARAM(1000 + i), 0), LRESULT(2 * (1000 + i)));
    }
    // The main thread may finish its rounds first. It has to keep serving the other thread's sends
    // until kDone, or the join below would never return.
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) && m.message != kDone) DispatchMessageW(&m);
    PostMessageW(theirs, kStop, 0, 0);
    other.join();
    CloseHandle(ready);
}

TEST_F(UserTest, WaitForSingleObjectOnTheUiThreadServesNothing) {
    HWND w = TopLevel(0, 0, 10, 10);
    std::atomic<int> calls{0};
    Log().handler = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != kAsk) return false;
        ++calls;
        *result = 7;
        return true;
    };
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    LRESULT answer = 0;
    std::thread worker([&] { answer = SendMessageW(w, kAsk, 0, 0); });
    std::thread clock([] {
        WaitUntilSettled(2);  // the worker waits for its answer, this thread for the event
        platform::AdvanceManualClock(1000);
    });
    // The clock moves by exactly the 1000 of this wait, and only once both threads are blocked.
    // The sent message was therefore pending during the wait, and calls still being 0 shows that
    // the wait did not serve it.
    EXPECT_EQ(WaitForSingleObject(never, 1000), WAIT_TIMEOUT);
    clock.join();
    EXPECT_EQ(calls, 0);
    // Any peek serves it, whatever its filter.
    MSG m;
    // The result is FALSE because a sent message is never handed out by a peek; it is delivered to
    // the procedure during the call.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_NOREMOVE));
    worker.join();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(answer, 7);
    CloseHandle(never);
}

TEST_F(UserTest, SendingToAnEndedThreadReturnsZeroAtOnce) {
    HWND orphan = nullptr;
    // The thread ends without destroying its window. Only the handle value is left, and the checks
    // below show that it no longer names a window.
    std::thread([&] { orphan = TopLevel(0, 0, 10, 10, WS_POPUP); }).join();
    EXPECT_FALSE(IsWindow(orphan));
    EXPECT_EQ(SendMessageW(orphan, kAsk, 1, 0), 0);
    EXPECT_FALSE(PostMessageW(orphan, kAsk, 1, 0));

    // A sender already waiting is released when the receiving thread ends without serving.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> window{nullptr};
    std::thread receiver([&] {
        window = TopLevel(0, 0, 10, 10, WS_POPUP);
        SetEvent(created);
        WaitForSingleObject(release, INFINITE);
    });
    WaitForSingleObject(created, INFINITE);
    // The two blocked threads are the receiver, waiting for release, and the main thread, waiting
    // in its send. Setting the event earlier could end the receiver before the send began, which
    // would repeat the case above.
    std::thread releaser([&] {
        WaitUntilSettled(2);
        SetEvent(release);
    });
    EXPECT_EQ(SendMessageW(window, kAsk, 1, 0), 0);
    receiver.join();
    releaser.join();
    CloseHandle(release);
    CloseHandle(created);
}

TEST_F(UserTest, ReplyMessageReleasesTheSenderBeforeTheHandlerEnds) {
    HWND w = TopLevel(0, 0, 10, 10);
    // Manual reset, because two waits depend on it: the handler's and the outer loop's. An
    // automatic reset would let the first one use up the signal.
    HANDLE senderBack = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Log().handler = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != kAsk) return false;
        EXPECT_EQ(InSendMessageEx(nullptr), ISMEX_SEND);
        // The sender gets 5 here. The 9 stored at the end of the handler comes too late to change
        // its answer.
        EXPECT_TRUE(ReplyMessage(5));
        EXPECT_EQ(InSendMessageEx(nullptr), DWORD(ISMEX_SEND | ISMEX_REPLIED));
        // The sender runs on while this handler still works.
        EXPECT_EQ(WaitForSingleObject(senderBack, INFINITE), WAIT_OBJECT_0);
        *result = 9;
        return true;
    };
    LRESULT answer = 0;
    std::thread worker([&] {
        answer = SendMessageW(w, kAsk, 0, 0);
        SetEvent(senderBack);
    });
    // Messages sent to this thread are handled inside the wait; other input ends it.
    while (MsgWaitForMultipleObjects(1, &senderBack, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        platform::testing::RunUntilIdle();
    }
    worker.join();
    EXPECT_EQ(answer, 5);
    CloseHandle(senderBack);
}

TEST_F(UserTest, SendTimeOutFollowsTheClockAndTheMessageIsStillDelivered) {
    HWND w = TopLevel(0, 0, 10, 10);
    std::atomic<int> calls{0};
    Log().handler = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == kAsk) ++calls;
        return false;
    };
    HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD error = 0;
    // Starts at 1, so the 0 checked later must have come from the call.
    LRESULT sent = 1;
    std::thread worker([&] {
        DWORD_PTR result = 99;
        sent = SendMessageTimeoutW(w, kAsk, 0, 0, SMTO_NORMAL, 200, &result);
        error = GetLastError();
        SetEvent(finished);
    });
    std::thread clock([] {
        WaitUntilSettled(2);
        platform::AdvanceManualClock(200);
    });
    // This wait serves no sent messages, so the send runs into its limit of 200 when the clock
    // moves. The message stays pending, and the later RunUntilIdle delivers it: calls goes from 0
    // to 1.
    EXPECT_EQ(WaitForSingleObject(finished, INFINITE), WAIT_OBJECT_0);
    worker.join();
    clock.join();
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(error, ERROR_TIMEOUT);
    EXPECT_EQ(calls, 0);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(calls, 1);
    CloseHandle(finished);
}

TEST_F(UserTest, NotifyMessagesDoNotWaitForTheReceiver) {
    HWND w = TopLevel(0, 0, 10, 10);
    DWORD kind = ISMEX_NOSEND;
    Log().handler = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == kAsk) kind = InSendMessageEx(nullptr);
        return false;
    };
    // The join returns although the main thread has served nothing yet, which shows that the
    // sender did not wait.
    std::thread([w] { EXPECT_TRUE(SendNotifyMessageW(w, kAsk, 0, 0)); }).join();
    EXPECT_EQ(kind, ISMEX_NOSEND);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(kind, ISMEX_NOTIFY);
    // To the caller's own window it is a direct call.
    kind = 99;
    // 99 is not an expected answer, so finding ISMEX_NOSEND afterwards proves that the handler ran
    // during this call.
    SendNotifyMessageW(w, kAsk, 0, 0);
    EXPECT_EQ(kind, ISMEX_NOSEND);
}

TEST_F(UserTest, PostsFromManyThreadsKeepEachSendersOrder) {
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    HWND w = TopLevel(0, 0, 10, 10);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([w, t] {
            for (int i = 0; i < kEach; ++i) EXPECT_TRUE(PostMessageW(w, kAsk, WPARAM(t), LPARAM(i)));
        });
    }
    for (auto& poster : posters) poster.join();
    // Holds the number expected next from each poster. The four sequences may mix in any way, but
    // within one of them lParam has to run 0, 1, 2 up to 499.
    std::vector<LPARAM> next(kThreads, 0);
    MSG m;
    int received = 0;
    while (PeekMessageW(&m, w, kAsk, kAsk, PM_REMOVE)) {
        // Must stop the test on failure, because wParam is used as an index on the next line.
        ASSERT_LT(m.wParam, WPARAM(kThreads));
        EXPECT_EQ(m.lParam, next[m.wParam]++);
        ++received;
    }
    EXPECT_EQ(received, kThreads * kEach);
}

TEST_F(UserTest, CallsOnAnotherThreadsWindowRunOnItsThread) {
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> window{nullptr};
    std::atomic<DWORD> sizeThread{0};
    const DWORD mainThread = GetCurrentThreadId();
    std::thread owner([&] {
        // Installed before the window exists, and on the thread that will run it, so creation
        // messages already pass through it.
        Log().handler = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT*) {
            if (message == WM_SIZE) sizeThread = GetCurrentThreadId();
            return false;
        };
        window = TopLevel(0, 0, 10, 10, WS_POPUP);
        SetEvent(created);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) && m.message != kStop) DispatchMessageW(&m);
        DestroyWindow(window);
    });
    WaitForSingleObject(created, INFINITE);
    const DWORD ownerThread = GetWindowThreadProcessId(window, nullptr);
    EXPECT_NE(ownerThread, mainThread);
    EXPECT_TRUE(MoveWindow(window, 5, 6, 30, 40, TRUE));
    EXPECT_EQ(sizeThread, ownerThread);
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 5);
    // Top 6 plus height 40 gives 46.
    EXPECT_EQ(r.bottom, 46);
    // Only the owning thread may destroy a window. That is why the test posts kStop and leaves the
    // destruction to the owner.
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    PostMessageW(window, kStop, 0, 0);
    owner.join();
    Log().handler = nullptr;
    CloseHandle(created);
}

}  // namespace
