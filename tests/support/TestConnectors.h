#pragma once
// Name lookups for the product's TlsConnector where the system's resolver cannot serve:
// a name of the test certificates resolved to loopback, or a lookup that hangs.

#include "NameResolver.h"

#include <string>

namespace korvanta::test {

// Every name is 127.0.0.1 at once.
LookupAnswer loopbackLookup(const std::string& host);

}  // namespace korvanta::test
