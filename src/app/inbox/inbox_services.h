#pragma once

#include "inbox/inbox_state.h"

#include <functional>
#include <memory>

class CodexBridge;

// The services of the running application: each usage read through a bridge made for
// it, copy-and-open through the clipboard and the desktop, and the desktop workspace.
InboxServices standardInboxServices(std::function<std::shared_ptr<CodexBridge>()> makeBridge);
