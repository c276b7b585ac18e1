#include "shell/shell_idea_sync.h"

ShellIdeaSync::ShellIdeaSync(std::unique_ptr<IdeaSyncController> controller, QObject *parent)
    : IdeaSyncControlling(parent)
    , m_controller(std::move(controller)) {}

ShellIdeaSync::~ShellIdeaSync() = default;
