#pragma once

// Why the remote command executor refused a command. Carries no text: callers
// decide what the phone sees.
enum class RemoteContinuationError {
    wrongExecutor, // the command names another executor
    invalidThread, // the target task id is not a UUID
    emptyMessage,  // no text after trimming and no images, or an image that is not valid Base64
    // The text is longer than one command-line argument may be on Linux, so the
    // Codex tool could never be started with it.
    messageTooLong,
};
