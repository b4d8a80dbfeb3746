// The icon's calls to the shell and what it believes afterwards, against a shell that behaves
// like the real one: one icon per identifier, adding twice refused, modifying or removing an
// icon it does not hold refused, everything refused while no taskbar runs, and all forgotten
// when the taskbar starts again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/TrayIconState.h"

using namespace tavoro;

namespace {

int g_iconA, g_iconB; // their addresses stand for two icon handles
const TrayIconHandle kIconA = &g_iconA;
const TrayIconHandle kIconB = &g_iconB;

struct Call {
    TrayOp op;
    unsigned flags;
    TrayIconHandle icon;
    bool ok;
    bool operator==(const Call&) const = default;
};

std::string Describe(const std::vector<Call>& calls) {
    std::string s;
    for (const Call& c : calls) {
        const char* op = c.op == TrayOp::add ? "add" : c.op == TrayOp::modify ? "modify" : "remove";
        s += std::string(op) + " flags " + std::to_string(c.flags) +
             (c.icon == kIconA   ? " A"
              : c.icon == kIconB ? " B"
                                 : " ?") +
             (c.ok ? " ok; " : " refused; ");
    }
    return s;
}

class CFakeShell : public ITrayShell {
  public:
    bool m_bTaskbar = true;
    bool m_bHolds = false;
    TrayIconHandle m_hHeld = nullptr;
    std::vector<Call> m_calls;

    bool Notify(TrayOp op, unsigned flags, TrayIconHandle hIcon) override {
        bool ok = false;
        if (m_bTaskbar) {
            switch (op) {
            case TrayOp::add:
                ok = !m_bHolds;
                break;
            case TrayOp::modify:
            case TrayOp::remove:
                ok = m_bHolds;
                break;
            }
        }
        if (ok) {
            m_bHolds = op != TrayOp::remove;
            m_hHeld = m_bHolds ? hIcon : nullptr;
        }
        m_calls.push_back({op, flags, hIcon, ok});
        return ok;
    }
    // Explorer starting again: a new taskbar that holds nothing.
    void Restart() {
        m_bTaskbar = true;
        m_bHolds = false;
        m_hHeld = nullptr;
    }
};

constexpr unsigned kIconMsg = kTrayFlagIcon | kTrayFlagMessage;
constexpr unsigned kIconMsgTip = kTrayFlagIcon | kTrayFlagMessage | kTrayFlagTip;

} // namespace

TEST(TrayIconState, FlagsFollowTheTipAndTheCallback) {
    const struct {
        bool tip, callback;
        unsigned addOrModify, remove;
    } cases[] = {
        {false, false, kTrayFlagIcon, 0},
        {true, false, kTrayFlagIcon | kTrayFlagTip, kTrayFlagTip},
        {false, true, kIconMsg, kTrayFlagMessage},
        {true, true, kIconMsgTip, kTrayFlagMessage | kTrayFlagTip},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("tip ") + (c.tip ? "yes" : "no") + ", callback " +
                     (c.callback ? "yes" : "no"));
        CFakeShell shell;
        CTrayIconState state(shell);
        state.SetTip(c.tip);
        state.SetCallback(c.callback);
        EXPECT_TRUE(state.SetIcon(kIconA));
        EXPECT_TRUE(state.SetIcon(kIconB));
        EXPECT_TRUE(state.SetIcon(nullptr));
        const std::vector<Call> expected{{TrayOp::add, c.addOrModify, kIconA, true},
                                         {TrayOp::modify, c.addOrModify, kIconB, true},
                                         {TrayOp::remove, c.remove, kIconB, true}};
        EXPECT_EQ(shell.m_calls, expected) << Describe(shell.m_calls);
        EXPECT_FALSE(shell.m_bHolds);
    }
}

namespace {

// One step of a scenario: something the program or the world does, then what must hold.
struct Step {
    const char* what;
    std::function<bool(CTrayIconState&, CFakeShell&)> action; // returns what the state returned
    bool result;
    std::vector<Call> calls; // the shell calls this step made
    TrayIconHandle shown;    // what the state believes the shell holds
    bool retry;
    bool shellHolds;
};

auto SetIcon(TrayIconHandle h) {
    return [h](CTrayIconState& s, CFakeShell&) { return s.SetIcon(h); };
}
auto Broadcast() {
    return [](CTrayIconState& s, CFakeShell&) { return s.OnTaskbarCreated(); };
}
auto Retry() {
    return [](CTrayIconState& s, CFakeShell&) { return s.Retry(); };
}
// The world changes; the state is not told. True so the step's result reads "no call".
auto NoTaskbar() {
    return [](CTrayIconState&, CFakeShell& sh) {
        sh.m_bTaskbar = false;
        return true;
    };
}
auto TaskbarAppears() {
    return [](CTrayIconState&, CFakeShell& sh) {
        sh.Restart();
        return true;
    };
}
auto RemovedFromOutside() {
    return [](CTrayIconState&, CFakeShell& sh) {
        sh.m_bHolds = false;
        sh.m_hHeld = nullptr;
        return true;
    };
}

void RunScenario(const std::vector<Step>& steps) {
    CFakeShell shell;
    CTrayIconState state(shell);
    state.SetCallback(true);
    state.SetTip(true);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        shell.m_calls.clear();
        EXPECT_EQ(step.action(state, shell), step.result);
        EXPECT_EQ(shell.m_calls, step.calls) << Describe(shell.m_calls);
        EXPECT_EQ(state.Shown(), step.shown);
        EXPECT_EQ(state.NeedsRetry(), step.retry);
        EXPECT_EQ(shell.m_bHolds, step.shellHolds);
        if (shell.m_bHolds) {
            EXPECT_EQ(shell.m_hHeld, state.Shown());
        }
    }
}

const Call kAddA{TrayOp::add, kIconMsgTip, kIconA, true};
const Call kAddARefused{TrayOp::add, kIconMsgTip, kIconA, false};
const Call kModifyA{TrayOp::modify, kIconMsgTip, kIconA, true};
const Call kModifyARefused{TrayOp::modify, kIconMsgTip, kIconA, false};
const Call kRemoveA{TrayOp::remove, kTrayFlagMessage | kTrayFlagTip, kIconA, true};
const Call kRemoveARefused{TrayOp::remove, kTrayFlagMessage | kTrayFlagTip, kIconA, false};

} // namespace

TEST(TrayIconState, RemovingWithNoIconShownCallsNothing) {
    RunScenario({
        {"remove before any icon", SetIcon(nullptr), true, {}, nullptr, false, false},
        {"show", SetIcon(kIconA), true, {kAddA}, kIconA, false, true},
        {"remove", SetIcon(nullptr), true, {kRemoveA}, nullptr, false, false},
        {"remove again", SetIcon(nullptr), true, {}, nullptr, false, false},
        {"show again adds anew", SetIcon(kIconA), true, {kAddA}, kIconA, false, true},
    });
}

TEST(TrayIconState, AnIconRefusedBeforeTheTaskbarExistsAppearsOnceItDoes) {
    // The log-on start: the Run value starts the program before the shell's taskbar exists.
    RunScenario({
        {"no taskbar yet", NoTaskbar(), true, {}, nullptr, false, false},
        {"show is refused but stays wanted",
         SetIcon(kIconA),
         false,
         {kAddARefused, kModifyARefused},
         nullptr,
         true,
         false},
        {"a retry while there is still no taskbar",
         Retry(),
         false,
         {kAddARefused, kModifyARefused},
         nullptr,
         true,
         false},
        {"the taskbar appears", TaskbarAppears(), true, {}, nullptr, true, false},
        {"the next retry adds it", Retry(), true, {kAddA}, kIconA, false, true},
        {"nothing left to retry", Retry(), true, {}, kIconA, false, true},
    });
    RunScenario({
        {"no taskbar yet", NoTaskbar(), true, {}, nullptr, false, false},
        {"show is refused", SetIcon(kIconA), false, {kAddARefused, kModifyARefused}, nullptr, true, false},
        {"the taskbar appears", TaskbarAppears(), true, {}, nullptr, true, false},
        {"its broadcast adds it", Broadcast(), true, {kAddA}, kIconA, false, true},
    });
}

TEST(TrayIconState, TheBroadcastPutsBackALostIconAndNeverAddsASecond) {
    RunScenario({
        {"a broadcast with no icon wanted adds nothing", Broadcast(), true, {}, nullptr, false, false},
        {"show", SetIcon(kIconA), true, {kAddA}, kIconA, false, true},
        {"explorer restarts", TaskbarAppears(), true, {}, kIconA, false, false},
        {"its broadcast adds the icon again", Broadcast(), true, {kAddA}, kIconA, false, true},
        // Someone broadcasts while the taskbar still holds the icon: the add is refused, the
        // icon is still there, and the state knows it.
        {"a broadcast with the icon present",
         Broadcast(),
         true,
         {kAddARefused, kModifyA},
         kIconA,
         false,
         true},
        {"removed from outside", RemovedFromOutside(), true, {}, kIconA, false, false},
        {"the broadcast brings it back", Broadcast(), true, {kAddA}, kIconA, false, true},
        {"removed by the program", SetIcon(nullptr), true, {kRemoveA}, nullptr, false, false},
        {"a broadcast after removal adds nothing", Broadcast(), true, {}, nullptr, false, false},
    });
}

TEST(TrayIconState, AShellThatLostTheIconSilentlyGetsItAddedOnTheNextChange) {
    RunScenario({
        {"show", SetIcon(kIconA), true, {kAddA}, kIconA, false, true},
        {"removed from outside, unannounced", RemovedFromOutside(), true, {}, kIconA, false, false},
        {"the modify is refused, the add taken",
         SetIcon(kIconA),
         true,
         {kModifyARefused, kAddA},
         kIconA,
         false,
         true},
    });
}

TEST(TrayIconState, RemovingCountsTheIconGoneWhateverTheShellSays) {
    RunScenario({
        {"show", SetIcon(kIconA), true, {kAddA}, kIconA, false, true},
        {"removed from outside", RemovedFromOutside(), true, {}, kIconA, false, false},
        {"the remove is refused", SetIcon(nullptr), false, {kRemoveARefused}, nullptr, false, false},
        {"no further call", SetIcon(nullptr), true, {}, nullptr, false, false},
    });
}

TEST(TrayIconState, AnIconNoLongerWantedIsNotRetried) {
    RunScenario({
        {"no taskbar", NoTaskbar(), true, {}, nullptr, false, false},
        {"show is refused", SetIcon(kIconA), false, {kAddARefused, kModifyARefused}, nullptr, true, false},
        {"the program removes it before the shell took it",
         SetIcon(nullptr),
         true,
         {},
         nullptr,
         false,
         false},
        {"the taskbar appears", TaskbarAppears(), true, {}, nullptr, false, false},
        {"a retry adds nothing", Retry(), false, {}, nullptr, false, false},
        {"nor does the broadcast", Broadcast(), true, {}, nullptr, false, false},
    });
}
