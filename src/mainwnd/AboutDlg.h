// The About box: template 100, nothing of its own.
#pragma once

#include "fw/Dialog.h"
#include "resource.h"

namespace tavoro {

class CAboutDlg : public CDialog {
public:
    enum { IDD = IDD_ABOUTBOX };
    // Owned by the main window, so it stays above it and comes to the front with it.
    explicit CAboutDlg(HWND hOwner) : CDialog(IDD, hOwner) {}
};

} // namespace tavoro
