#pragma once

// The signing variant of a request; every request is signed with v1.
enum class RequestAuthVersion {
    v1,
};
