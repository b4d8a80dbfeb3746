// What the browser control of this process must be told before the first one is created.
#pragma once

#include <string>

#include "core/RunAtStartup.h"

namespace tavoro {

// The control's settings for this executable (exeFileName: "Tavoro.exe", or a renamed copy's
// own name), written where nobody has chosen otherwise (ApplyBrowserFeatures), and no click
// sound on every navigation for this process. Failures are logged and change nothing else.
void PrepareBrowserControl(IRegistry& registry, const std::wstring& exeFileName);

} // namespace tavoro
