// The host's side of its test controls: exported from the host library for the test
// controls' own library (which no plug-in module links); everything else the library
// holds and does not name in the SDK stays inside it.
#pragma once

#define BWHOST_TESTING_API __attribute__((visibility("default")))
