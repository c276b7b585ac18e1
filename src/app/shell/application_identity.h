#pragma once

// Names the application to the desktop: the desktop entry its windows belong to, and the
// icon every window shows in task switchers and docks.
void applyApplicationIdentity();
