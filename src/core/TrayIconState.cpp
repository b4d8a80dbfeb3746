#include "core/TrayIconState.h"

namespace tavoro {

unsigned CTrayIconState::Flags(TrayOp op) const {
    unsigned flags = op == TrayOp::remove ? 0u : kTrayFlagIcon;
    if (m_bTip) {
        flags |= kTrayFlagTip;
    }
    if (m_bCallback) {
        flags |= kTrayFlagMessage;
    }
    return flags;
}

bool CTrayIconState::Show(TrayIconHandle hIcon) {
    const TrayOp first = m_hShown != nullptr ? TrayOp::modify : TrayOp::add;
    const TrayOp second = first == TrayOp::add ? TrayOp::modify : TrayOp::add;
    bool ok = m_shell.Notify(first, Flags(first), hIcon);
    if (!ok) {
        ok = m_shell.Notify(second, Flags(second), hIcon);
    }
    m_hShown = ok ? hIcon : nullptr;
    return ok;
}

bool CTrayIconState::SetIcon(TrayIconHandle hIcon) {
    m_hWanted = hIcon;
    if (hIcon != nullptr) {
        return Show(hIcon);
    }
    if (m_hShown == nullptr) {
        return true;
    }
    const bool ok = m_shell.Notify(TrayOp::remove, Flags(TrayOp::remove), m_hShown);
    // Whatever the answer, the icon is not ours to count any more.
    m_hShown = nullptr;
    return ok;
}

bool CTrayIconState::OnTaskbarCreated() {
    m_hShown = nullptr;
    return m_hWanted != nullptr ? Show(m_hWanted) : true;
}

bool CTrayIconState::Retry() {
    if (!NeedsRetry()) {
        return m_hShown != nullptr;
    }
    return Show(m_hWanted);
}

} // namespace tavoro
