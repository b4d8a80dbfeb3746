// OLE for this thread for as long as the guard lives. In-place activation and the browser's
// clipboard and drag-and-drop need OLE, not only COM. A thread that already runs another
// apartment model keeps it: then nothing is hosted, and the program runs without a browser.
#pragma once

#include <ole2.h>

#include "fw/DroppedResult.h"

namespace tavoro {

class COleInitializer {
  public:
    // A thread that cannot have OLE runs without a page; the debugger output says why.
    COleInitializer() : m_hr(LogIfFailed("OleInitialize", OleInitialize(nullptr))) {}
    ~COleInitializer() {
        // S_FALSE (already initialised on this thread) also counts and must be balanced.
        if (SUCCEEDED(m_hr)) {
            OleUninitialize();
        }
    }
    COleInitializer(const COleInitializer&) = delete;
    COleInitializer& operator=(const COleInitializer&) = delete;

    bool Succeeded() const { return SUCCEEDED(m_hr); }

  private:
    HRESULT m_hr;
};

} // namespace tavoro
