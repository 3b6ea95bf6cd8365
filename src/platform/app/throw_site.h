#pragma once
// Where the last failure was raised: the code address just after the call that
// threw it. The Windows program links with --wrap=__cxa_throw, so every throw
// passes through a wrapper that records its return address before throwing.

namespace platform {

extern const void* lastThrowSite;

}  // namespace platform
