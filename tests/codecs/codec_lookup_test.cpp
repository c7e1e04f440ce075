// The look-up thread: answers come without the caller waiting, and the
// owner's end never waits for a registry that hangs.
#include "codecs/lookup/codec_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace fennix::codecs {
namespace {

using namespace std::chrono_literals;

// A hang guard only: each wait here ends at once when the code is right.
constexpr auto kPatience = 20s;

// A door that stays shut until the test opens it.
class Gate {
public:
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void Pass() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

class FakeRegistry final : public CodecRegistry {
public:
    FakeRegistry(Gate* describeGate, std::promise<void>* gone)
        : m_describeGate(describeGate), m_gone(gone) {}
    ~FakeRegistry() override {
        if (m_gone != nullptr) m_gone->set_value();
    }
    CodecInfo Describe(const StreamInfo& stream) override {
        if (m_describeGate != nullptr) m_describeGate->Pass();
        CodecInfo info;
        info.name = "codec " + std::to_string(stream.fccHandler);
        return info;
    }
    bool RequestInstall(const CodecInfo&, std::function<void(InstallOutcome)>) override {
        return false;
    }

private:
    Gate* m_describeGate;
    std::promise<void>* m_gone;
};

const CodecInfo* WaitFor(const CodecAnswer& answer) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!answer.Ready() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    return answer.Get();
}

StreamInfo Stream(std::uint32_t handler) {
    StreamInfo stream;
    stream.fccHandler = handler;
    return stream;
}

TEST(CodecLookup, AnswersInTheOrderAsked) {
    std::promise<void> gone;
    auto lookup = std::make_unique<CodecLookup>(
        [&]() { return std::make_unique<FakeRegistry>(nullptr, &gone); });
    const CodecAnswer first = lookup->Describe(Stream(1));
    const CodecAnswer second = lookup->Describe(Stream(2));
    ASSERT_NE(WaitFor(second), nullptr);
    ASSERT_TRUE(first.Ready());
    EXPECT_EQ(first.Get()->name, "codec 1");
    EXPECT_EQ(second.Get()->name, "codec 2");
    EXPECT_EQ(lookup->Error(), "");
    // An idle thread is joined: the registry goes with its owner.
    lookup.reset();
    EXPECT_EQ(gone.get_future().wait_for(0s), std::future_status::ready);
    EXPECT_EQ(first.Get()->name, "codec 1");  // answers outlive the look-up
}

TEST(CodecLookup, WithoutARegistryEveryAnswerIsEmpty) {
    CodecLookup lookup(
        []() -> Result<std::unique_ptr<CodecRegistry>> { return Failure("no codec module"); });
    const CodecAnswer answer = lookup.Describe(Stream(1));
    const CodecInfo* info = WaitFor(answer);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->Known());
    EXPECT_EQ(lookup.Error(), "no codec module");
    EXPECT_FALSE(lookup.RequestInstall(*info, [](InstallOutcome) {}));
    EXPECT_FALSE(CodecAnswer().Ready());
}

// A plugin whose set-up never returns hangs the registry's making or a
// look-up; closing the program must still end at once, not wait for it.
TEST(CodecLookup, TheEndNeverWaitsForALookUpThatHangs) {
    for (const bool inFactory : {true, false}) {
        SCOPED_TRACE(inFactory ? "the registry is being made" : "a look-up is under way");
        Gate factoryGate;
        Gate describeGate;
        std::promise<void> entered;
        std::promise<void> gone;
        auto lookup = std::make_unique<CodecLookup>([&]() {
            auto registry = std::make_unique<FakeRegistry>(&describeGate, &gone);
            if (inFactory) {
                entered.set_value();
                factoryGate.Pass();
            }
            return registry;
        });
        const CodecAnswer answer = lookup->Describe(Stream(7));
        if (inFactory) {
            ASSERT_EQ(entered.get_future().wait_for(kPatience), std::future_status::ready);
        } else {
            factoryGate.Open();
        }
        std::this_thread::sleep_for(10ms);  // lets the thread reach its gate either way
        std::promise<void> ended;
        std::thread closer([&] {
            lookup.reset();
            ended.set_value();
        });
        const bool closed = ended.get_future().wait_for(kPatience) == std::future_status::ready;
        EXPECT_TRUE(closed) << "the owner's end waited for the hung look-up";
        EXPECT_FALSE(answer.Ready());
        // Let the thread go, and see it end and drop the registry.
        factoryGate.Open();
        describeGate.Open();
        closer.join();
        EXPECT_EQ(gone.get_future().wait_for(kPatience), std::future_status::ready);
    }
}

}  // namespace
}  // namespace fennix::codecs
