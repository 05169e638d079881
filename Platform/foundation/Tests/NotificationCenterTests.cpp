/*
 * Exercises a notification center that calls matching observers directly during a post, and a
 * queue that holds notifications, merges equal ones and hands them to such a center later.
 * Observers are selected by name and sender and removed by token or by owner. Queued posts go out
 * when the main loop is drained or the waiting ones are posted by hand. Besides order and
 * filtering, the tests check changes made during a post, threads, sender lifetime and running time
 * with 200000 observers or senders, plus a long random comparison with a simple model.
 */
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/NotificationCenter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace fnd;

namespace {
constexpr std::string_view changed = "test.Changed";
constexpr std::string_view other = "test.Other";
} // namespace

// A null sender at registration means any sender, and an empty name means any name. These wildcard
// observers keep their place among the exact ones: "all" registered third and is called third.
TEST(NotificationCenter, DeliversInRegistrationOrderFilteredByNameAndSender) {
    NotificationCenter center;
    int a = 0, b = 0;
    std::vector<std::string> calls;
    center.addObserver(changed, nullptr, [&](const Notification&) { calls.push_back("any sender"); });
    center.addObserver(changed, &a, [&](const Notification&) { calls.push_back("a only"); });
    center.addObserver({}, nullptr, [&](const Notification& n) { calls.push_back("all:" + n.name); });
    center.addObserver(changed, &b, [&](const Notification&) { calls.push_back("b only"); });

    center.post(changed, &a);
    EXPECT_EQ(calls, (std::vector<std::string>{"any sender", "a only", "all:test.Changed"}));
    calls.clear();
    center.post(other, &b);
    EXPECT_EQ(calls, (std::vector<std::string>{"all:test.Other"}));
    calls.clear();
    // A post without a sender reaches only observers that didn't ask for a particular one, so
    // neither "a only" nor "b only" is called.
    center.post(changed, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"any sender", "all:test.Changed"}));
}

TEST(NotificationCenter, PostsSkipObserversOfOtherNamesWithoutVisitingThem) {
    // Thousands of layers observe one name, of every sender or of one, and every layer copied
    // for a save posts another: each post compared the name of each such observer (8000
    // layers saved in seconds). Those of the posted name and of every name still hear it, in
    // registration order.
    NotificationCenter center;
    // The count is used for both observers and posts, so a scan of all observers per post would
    // make 200000 * 200000 = 4 * 10^10 comparisons.
    constexpr int observers = 200000;
    int heard = 0;
    int sender = 0;
    std::vector<std::string> calls;
    center.addObserver(changed, nullptr, [&](const Notification&) { calls.push_back("changed, first"); });
    for (int i = 0; i < observers; ++i) {
        // Odd ones listen to any sender, even ones to this sender, so both kinds of registration
        // are present in bulk. None of them may be called for the other name.
        center.addObserver(other, i % 2 ? nullptr : &sender, [&](const Notification&) { ++heard; });
    }
    // These are registered on the far side of the bulk and mix exact and wildcard filters.
    // Together with the first one, five observers hear each post, and their calls must interleave
    // by registration and not by kind of filter.
    center.addObserver({}, &sender, [&](const Notification&) { calls.push_back("every name of the sender"); });
    center.addObserver(changed, &sender, [&](const Notification&) { calls.push_back("changed, the sender"); });
    center.addObserver({}, nullptr, [&](const Notification&) { calls.push_back("every name"); });
    center.addObserver(changed, nullptr, [&](const Notification&) { calls.push_back("changed, last"); });
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < observers; ++i) {
        center.post(changed, &sender);
    }
    // Linear, well under a second here; the square took minutes.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
    EXPECT_EQ(heard, 0);
    // Stops the test on a wrong size, since the next check reads the first five elements.
    ASSERT_EQ(calls.size(), std::size_t(5 * observers));
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
              (std::vector<std::string>{"changed, first", "every name of the sender", "changed, the sender",
                                        "every name", "changed, last"}));
    // Now both halves of the bulk match, the even ones by sender and the odd ones by wildcard,
    // which shows they were registered all along.
    center.post(other, &sender);
    EXPECT_EQ(heard, observers);
}

TEST(NotificationCenter, RemovalByTokenAndByObserver) {
    NotificationCenter center;
    int owner = 0;
    int count = 0;
    // The observers add 1, 10 and 100, so the total tells which of them ran: 11 after the first
    // post, 21 once the token's observer is gone.
    const ObserverToken token = center.addObserver(changed, nullptr, [&](const Notification&) { count += 1; });
    // The last argument is an owner, unrelated to the sender filter. It lets a group of observers
    // be removed without keeping their tokens.
    center.addObserver(
        changed, nullptr, [&](const Notification&) { count += 10; }, &owner);
    center.addObserver(
        other, nullptr, [&](const Notification&) { count += 100; }, &owner);
    center.post(changed);
    EXPECT_EQ(count, 11);
    center.removeObserver(token);
    center.post(changed);
    EXPECT_EQ(count, 21);
    // Removes only the owner's observer of this one name; the one adding 10 stays until the call
    // without a name.
    center.removeObserver(&owner, other, nullptr);
    center.post(other);
    EXPECT_EQ(count, 21);
    center.removeObserver(&owner);
    center.post(changed);
    EXPECT_EQ(count, 21);
}

TEST(NotificationCenter, ObserverRemovedDuringAPostIsNotCalledAfterwards) {
    NotificationCenter center;
    // Declared ahead of the first observer, which captures it by reference; it gets its value
    // before the post, when the second observer is registered.
    ObserverToken second;
    int secondCalls = 0, addedCalls = 0;
    center.addObserver(changed, nullptr, [&](const Notification&) {
        // The center is changed from inside its own post. The second observer was due next but
        // must not run any more, and the new one has to wait for a later post.
        center.removeObserver(second);
        center.addObserver(changed, nullptr, [&](const Notification&) { ++addedCalls; });
    });
    second = center.addObserver(changed, nullptr, [&](const Notification&) { ++secondCalls; });
    center.post(changed);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(addedCalls, 0) << "an observer added during a post is not called for it";
}

TEST(NotificationCenter, PostingFromAnotherThreadCallsOnThatThread) {
    NotificationCenter center;
    std::thread::id seen;
    center.addObserver(changed, nullptr, [&](const Notification&) { seen = std::this_thread::get_id(); });
    std::thread poster([&] { center.post(changed); });
    // Taken before join, because a joined std::thread reports an empty id. The join also orders
    // the write to seen before the read below.
    const std::thread::id posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(seen, posterId);
}

TEST(NotificationCenter, RegistrationsComingAndGoingInAnyOrderMatchASimpleList) {
    // The registrations are kept in open-addressing tables whose removals shift later entries
    // back, in lists that hold their first entry in place, under names that are numbered
    // while registered. Compared here with a plain list scanned in order, through a document's
    // worth of senders arriving and leaving together and then random additions, removals and
    // posts whose names come and go.
    struct Expected {
        std::string name;
        const void* object;
        const void* owner;
        ObserverToken token;
        bool live = true;
    };
    NotificationCenter center;
    std::vector<Expected> expected;
    std::vector<std::size_t> heard;
    std::vector<int> senders(64);
    std::vector<int> owners(4);
    const std::vector<std::string> names{"", "first", "second", "third", "a name longer than the inline buffer"};
    const auto add = [&](const std::string& name, const void* object, const void* owner) {
        // The observer captures the index by value and not a reference to the entry, because
        // expected reallocates as it grows.
        const std::size_t index = expected.size();
        expected.push_back({name, object, owner, {}});
        expected.back().token = center.addObserver(
            name, object, [&heard, index](const Notification&) { heard.push_back(index); }, owner);
    };
    // Works out the expected calls by scanning the model, then compares them with what a real post
    // produced. An empty registered name hears everything, while a post with an empty name reaches
    // only such observers. A null registered sender hears any sender.
    const auto check = [&](const std::string& name, const void* object) {
        std::vector<std::size_t> wanted;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Expected& e = expected[i];
            if (e.live && (e.name.empty() || (!name.empty() && e.name == name)) &&
                (e.object == nullptr || e.object == object)) {
                wanted.push_back(i);
            }
        }
        heard.clear();
        center.post(name, object);
        ASSERT_EQ(heard, wanted) << "posting \"" << name << "\"";
    };

    std::vector<int> pages(5000);
    for (int& page : pages) {
        // Page i owns entries 2 * i ("first") and 2 * i + 1 ("second"); the removal loop relies on
        // this layout.
        add("first", &page, &owners[0]);
        add("second", &page, nullptr);
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Leaves "second" registered only for pages 0, 997, 1994, 2991, 3988 and 4985, so nearly
        // all senders go at once.
        if (i % 997 != 0) {
            center.removeObserver(expected[2 * i + 1].token);
            expected[2 * i + 1].live = false;
        }
    }
    center.removeObserver(&owners[0], "first", nullptr);
    for (Expected& e : expected) {
        // Checking the owner alone is enough, since up to here this owner has registered nothing
        // but "first".
        e.live = e.live && e.owner != &owners[0];
    }
    // Of the eleven pages visited only page 0 still has an observer. The other posts have to reach
    // nobody, although those senders were once registered.
    for (std::size_t i = 0; i < pages.size(); i += 499) {
        check("second", &pages[i]);
        check("first", &pages[i]);
    }

    // The fixed seed repeats the same sequence on each run with the same standard library, so a
    // mismatch can be reproduced.
    std::mt19937 random(83);
    // Returns a number from 0 to n - 1. n must be at least 1, as 0 - 1 would wrap around.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const auto anySender = [&]() -> const void* { return pick(8) == 0 ? nullptr : &senders[pick(senders.size())]; };
    for (int step = 0; step < 20000; ++step) {
        // Of ten equally likely actions, four add, three remove by token, one removes by owner and
        // two post and compare.
        const std::size_t action = pick(10);
        if (action < 4) {
            add(names[pick(names.size())], anySender(), pick(3) == 0 ? nullptr : &owners[pick(owners.size())]);
        } else if (action < 7 && !expected.empty()) {
            // Chosen among the newest 200 entries, which makes repeats likely: removing a token a
            // second time must leave the other registrations alone.
            Expected& e = expected[expected.size() - 1 - pick(std::min<std::size_t>(expected.size(), 200))];
            center.removeObserver(e.token);
            e.live = false;
        } else if (action == 7) {
            const void* owner = &owners[pick(owners.size())];
            const std::string name = pick(2) ? names[pick(names.size())] : std::string();
            const void* object = pick(2) ? anySender() : nullptr;
            center.removeObserver(owner, name, object);
            for (Expected& e : expected) {
                // Removal treats an empty name or null object as "any", but a given object matches
                // exactly. Unlike in a post, a registration for any sender is not removed when a
                // particular sender is named.
                if (e.owner == owner && (name.empty() || e.name == name) && (object == nullptr || e.object == object)) {
                    e.live = false;
                }
            }
        } else {
            check(names[pick(names.size())], anySender());
        }
    }
}

TEST(NotificationQueue, CoalescedPostsArriveOncePerIdle) {
    NotificationCenter center;
    NotificationQueue queue(center);
    int canvasA = 0, canvasB = 0;
    std::vector<const void*> posted;
    center.addObserver(changed, nullptr, [&](const Notification& n) { posted.push_back(n.object); });

    // Five equal notifications collapse into one. The one for canvasB has the same name but
    // another sender and stays separate.
    for (int i = 0; i < 5; ++i) {
        queue.enqueue(Notification{std::string(changed), &canvasA}, NotificationQueue::PostingStyle::whenIdle);
    }
    queue.enqueue(Notification{std::string(changed), &canvasB}, NotificationQueue::PostingStyle::whenIdle);
    EXPECT_TRUE(posted.empty()) << "nothing is posted before the loop runs";
    dispatch::drainMain();
    EXPECT_EQ(posted, (std::vector<const void*>{&canvasA, &canvasB}));

    posted.clear();
    queue.enqueue(Notification{std::string(changed), &canvasA}, NotificationQueue::PostingStyle::whenIdle);
    dispatch::drainMain();
    EXPECT_EQ(posted.size(), 1u) << "a later idle posts again";
}

TEST(NotificationQueue, CoalescingMasksAndStyles) {
    NotificationCenter center;
    NotificationQueue queue(center);
    int s = 0;
    std::vector<std::string> posted;
    center.addObserver({}, nullptr, [&](const Notification& n) { posted.push_back(n.name); });
    using Style = NotificationQueue::PostingStyle;

    queue.enqueue(Notification{"idle", &s}, Style::whenIdle);
    queue.enqueue(Notification{"soon", &s}, Style::asap);
    queue.enqueue(Notification{"twice", &s}, Style::whenIdle, NotificationQueue::noCoalescing);
    queue.enqueue(Notification{"twice", &s}, Style::whenIdle, NotificationQueue::noCoalescing);
    queue.enqueue(Notification{"byName", &s}, Style::whenIdle, NotificationQueue::onName);
    queue.enqueue(Notification{"byName", nullptr}, Style::whenIdle, NotificationQueue::onName);
    // Asking for the idle ones also posts those queued as asap, and posts them first: "soon" leads
    // although "idle" was queued earlier. The two "twice" entries both survive without coalescing,
    // and the two "byName" ones merge despite different senders.
    queue.postWaiting(Style::whenIdle);
    EXPECT_EQ(posted, (std::vector<std::string>{"soon", "idle", "twice", "twice", "byName"}));

    posted.clear();
    queue.enqueue(Notification{"dropped", &s}, Style::whenIdle);
    queue.dequeueNotifications(Notification{"dropped", &s}, NotificationQueue::onName | NotificationQueue::onSender);
    // Posted during the call itself, before the loop runs. The drain after it shows that the
    // dequeued notification is really gone.
    queue.enqueue(Notification{"now", &s}, Style::now);
    EXPECT_EQ(posted, (std::vector<std::string>{"now"}));
    dispatch::drainMain();
    EXPECT_EQ(posted, (std::vector<std::string>{"now"}));
}

TEST(NotificationQueue, ManyWaitingSendersCoalesceInLinearTime) {
    // One notification per layer of a big file: each enqueue scanned every waiting one (32767
    // layers opened in 16 s). Coalescing on name and sender still drops the earlier twin.
    NotificationCenter center;
    NotificationQueue queue(center);
    constexpr std::size_t senders = 200000;
    std::vector<int> objects(senders);
    std::vector<int> posts(senders);
    center.addObserver(changed, nullptr, [&](const Notification& n) {
        // The sender's offset in objects is its index, so the vector must keep its size while
        // notifications are waiting.
        ++posts[static_cast<std::size_t>(n.objectAs<int>() - objects.data())];
    });
    const auto start = std::chrono::steady_clock::now();
    // The second round queues a twin for every sender: 400000 notifications go in and 200000 come
    // out.
    for (int round = 0; round < 2; ++round) {
        for (int& object : objects) {
            queue.enqueue(Notification{std::string(changed), &object}, NotificationQueue::PostingStyle::whenIdle);
        }
    }
    queue.postWaiting(NotificationQueue::PostingStyle::whenIdle);
    // Linear, well under a second here; the square took minutes.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
    // Counts the senders posted exactly once; a lost or doubled notification would lower the
    // number.
    EXPECT_EQ(std::count(posts.begin(), posts.end(), 1), static_cast<std::ptrdiff_t>(senders));
    // Lets the main loop run whatever the enqueues left there while the queue and center still
    // exist.
    dispatch::drainMain();
}

TEST(NotificationQueue, QueuedNotificationKeepsItsSenderAlive) {
    NotificationCenter center;
    NotificationQueue queue(center);
    std::weak_ptr<int> weak;
    int seen = 0;
    center.addObserver(changed, nullptr, [&](const Notification& n) { seen = *n.objectAs<int>(); });
    {
        auto sender = std::make_shared<int>(42);
        weak = sender;
        // The sender is given twice: as the raw pointer observers compare and read, and as a
        // shared pointer that owns it. After the block the queued notification holds the only
        // owner, and the weak pointer expires once it has been posted.
        queue.enqueue(Notification{std::string(changed), sender.get(), {}, sender},
                      NotificationQueue::PostingStyle::whenIdle);
    }
    EXPECT_FALSE(weak.expired());
    dispatch::drainMain();
    EXPECT_EQ(seen, 42);
    EXPECT_TRUE(weak.expired());
}

TEST(NotificationQueue, EnqueuedFromAWorkerPostsOnTheMainThread) {
    NotificationCenter center;
    NotificationQueue queue(center);
    bool onMain = false;
    center.addObserver(changed, nullptr, [&](const Notification&) { onMain = dispatch::isMainThread(); });
    // The worker is joined before the drain, so the notification is surely waiting when the main
    // thread runs the loop and posts it there.
    std::thread([&] {
        queue.enqueue(Notification{std::string(changed)}, NotificationQueue::PostingStyle::asap);
    }).join();
    dispatch::drainMain();
    EXPECT_TRUE(onMain);
}
