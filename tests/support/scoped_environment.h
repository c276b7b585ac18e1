#pragma once

#include <QByteArray>

#include <optional>

// Sets one environment variable (or, given none, removes it) for the lifetime of the
// object, then puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const std::optional<QByteArray> &value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_saved;
};
