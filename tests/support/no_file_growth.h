#pragma once

#include <sys/resource.h>

// While it lives, a write may not make any file of this process longer than zero bytes
// (EFBIG, as a full disk refuses it), which file modes cannot do for root.
class NoFileGrowth {
public:
    NoFileGrowth();
    ~NoFileGrowth();
    NoFileGrowth(const NoFileGrowth &) = delete;
    NoFileGrowth &operator=(const NoFileGrowth &) = delete;

private:
    void (*m_previousHandler)(int);
    rlimit m_saved{};
};
