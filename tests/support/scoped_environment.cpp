/*
 * Records a variable's state on construction and writes it back on destruction, both through one
 * helper that takes a missing value to mean removal.
 */
#include "support/scoped_environment.h"

#include <QtGlobal>

namespace {

void setVariable(const QByteArray &name, const std::optional<QByteArray> &value) {
    if (value) {
        qputenv(name.constData(), *value);
    } else {
        qunsetenv(name.constData());
    }
}

} // namespace

// A variable that was unset is saved as nullopt, distinct from one set to empty.
ScopedEnvironment::ScopedEnvironment(const char *name, const std::optional<QByteArray> &value)
    : m_name(name)
    , m_saved(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
    setVariable(m_name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    setVariable(m_name, m_saved);
}
