#pragma once

#include <QByteArray>

#include <unistd.h>

// Puts a pipe holding `bytes` (and then end of file) on this process's standard input for
// the lifetime of the object, so a child that inherited our standard input would read them.
class LeakyStandardInput {
public:
    explicit LeakyStandardInput(const QByteArray &bytes) {
        int ends[2];
        if (pipe(ends) != 0) {
            return;
        }
        [[maybe_unused]] const auto written =
            write(ends[1], bytes.constData(), static_cast<size_t>(bytes.size()));
        close(ends[1]);
        m_saved = dup(STDIN_FILENO);
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
    }
    ~LeakyStandardInput() {
        if (m_saved >= 0) {
            dup2(m_saved, STDIN_FILENO);
            close(m_saved);
        }
    }
    LeakyStandardInput(const LeakyStandardInput &) = delete;
    LeakyStandardInput &operator=(const LeakyStandardInput &) = delete;

private:
    int m_saved = -1;
};
