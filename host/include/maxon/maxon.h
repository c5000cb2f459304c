// Everything of the maxon frameworks the host offers.
#pragma once

#include <maxon/apibase.h>
#include <maxon/configuration.h>
#include <maxon/hashmap.h>
#include <maxon/jobs.h>
#include <maxon/output.h>
#include <maxon/spinlock.h>
#include <maxon/string.h>
#include <maxon/url.h>
