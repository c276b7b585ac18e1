#pragma once

// The agent browser's three columns, in points at the designed text size (the view grows
// them with the desktop's text scale): agents and sessions at fixed widths, the transcript
// taking the rest (never less than its minimum).
namespace AgentBrowserLayout {

inline constexpr int agentColumnWidth = 190;
inline constexpr int sessionColumnWidth = 240;
inline constexpr int dividerWidth = 1;
inline constexpr int minimumTranscriptWidth = 200;

// The transcript column's width in a window `available` wide.
int transcriptWidth(int available);

} // namespace AgentBrowserLayout
