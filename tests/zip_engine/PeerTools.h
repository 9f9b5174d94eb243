#pragma once

// The helpers live in the tests' support library (tests/support); this name stays for the
// tests of this folder.
#include "support/PeerTools.h"
