#pragma once

#include "platform/cloud/cloud_database.h"

#include <QString>

#include <memory>
#include <vector>

enum class CloudBackendKind { memory, folder };

// One backend ready for a test: an account signed in, nothing stored.
class CloudBackendFixture {
public:
    virtual ~CloudBackendFixture() = default;
    virtual CloudDatabase &database() = 0;
    virtual void signOut() = 0;
    // Changes since a token hold only what changed; a backend may also repeat a few.
    virtual bool exactChanges() const = 0;
};

std::unique_ptr<CloudBackendFixture> makeCloudBackend(CloudBackendKind kind, int pageSize);
std::vector<CloudBackendKind> allCloudBackends();
std::string cloudBackendName(CloudBackendKind kind);
