#pragma once
// The ObjectARX version an application is built against; the host loads only
// applications that report its own version.

constexpr int kArxApiVersion = 24;

extern "C" int acrxGetApiVersion();
