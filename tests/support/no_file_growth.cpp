#include "support/no_file_growth.h"

#include <gtest/gtest.h>

#include <csignal>

NoFileGrowth::NoFileGrowth()
    // A write past the limit would otherwise end the process.
    : m_previousHandler(std::signal(SIGXFSZ, SIG_IGN)) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_saved), 0);
    rlimit none = m_saved;
    none.rlim_cur = 0;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
}

NoFileGrowth::~NoFileGrowth() {
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_previousHandler);
}
