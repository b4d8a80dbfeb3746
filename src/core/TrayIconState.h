// What the notification-area icon asks of the shell, and what it then believes the shell holds.
//
// The icon the program wants shown is kept apart from the icon the shell has accepted: a
// program started at log-on may ask before any taskbar exists, and the shell may restart and
// forget its icons. Whenever the two differ the icon is added again: on the shell's
// "TaskbarCreated" broadcast and, until the shell accepts it, on a retry the caller schedules.
#pragma once

namespace tavoro {

// The shell's operations on a notification icon, numbered as the shell numbers them.
enum class TrayOp : unsigned { add = 0, modify = 1, remove = 2 };

// Which parts of the icon's data a call carries, as the shell's flag bits.
inline constexpr unsigned kTrayFlagMessage = 0x1;
inline constexpr unsigned kTrayFlagIcon = 0x2;
inline constexpr unsigned kTrayFlagTip = 0x4;

// An icon handle, opaque here.
using TrayIconHandle = const void*;

// The shell as the icon sees it: one call, true when the shell accepted it.
class ITrayShell {
  public:
    virtual bool Notify(TrayOp op, unsigned flags, TrayIconHandle hIcon) = 0;

  protected:
    ~ITrayShell() = default;
};

class CTrayIconState {
  public:
    explicit CTrayIconState(ITrayShell& shell) : m_shell(shell) {}

    // Whether the calls carry a tip (a non-empty tip text) and a callback (a notification
    // window and its message): they decide the flags.
    void SetTip(bool bTip) { m_bTip = bTip; }
    void SetCallback(bool bCallback) { m_bCallback = bCallback; }

    // Shows hIcon, replacing the icon shown; null removes the icon. The shell's answer, or true
    // when there was nothing to remove. A refused icon is still wanted: see NeedsRetry.
    bool SetIcon(TrayIconHandle hIcon);
    // The shell has started again and holds nothing of ours: the wanted icon is added anew.
    bool OnTaskbarCreated();
    // Another try at an icon the shell has not accepted; true when it holds it now.
    bool Retry();

    // Wanted but not accepted by the shell: the caller should call Retry before long.
    bool NeedsRetry() const { return m_hWanted != nullptr && m_hShown == nullptr; }
    TrayIconHandle Wanted() const { return m_hWanted; }
    // The icon the shell holds as far as this object knows; null when none.
    TrayIconHandle Shown() const { return m_hShown; }

    unsigned Flags(TrayOp op) const;

  private:
    // Adds or modifies; when the shell refuses, the other of the two, since the shell may hold
    // the icon when this object thinks it does not (a broadcast while the taskbar was fine) and
    // may have lost it when this object thinks it holds it (a shell that restarted silently).
    bool Show(TrayIconHandle hIcon);

    ITrayShell& m_shell;
    TrayIconHandle m_hWanted = nullptr;
    TrayIconHandle m_hShown = nullptr;
    bool m_bTip = false;
    bool m_bCallback = false;
};

} // namespace tavoro
