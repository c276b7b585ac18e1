#include "agentbrowser/agent_browser_layout.h"

#include <algorithm>

namespace AgentBrowserLayout {

int transcriptWidth(int available) {
    // Both fixed columns and their two dividers.
    constexpr int fixed = agentColumnWidth + sessionColumnWidth + 2 * dividerWidth;
    return std::max(minimumTranscriptWidth, available - fixed);
}

} // namespace AgentBrowserLayout
